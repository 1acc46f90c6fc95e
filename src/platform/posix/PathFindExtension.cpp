#include "platform/posix/WinKernel.h"

// Windows' rules: the last dot after the last backslash or space. A slash
// does not end a component there, so a dot in a folder name before a slash
// starts the "extension"; such a text never equals an accepted one.
char* PathFindExtensionA(const char* path) {
    if (path == nullptr) return nullptr;
    const char* extension = nullptr;
    const char* cursor = path;
    for (; *cursor != '\0'; ++cursor) {
        switch (*cursor) {
            case '\\':
            case ' ':
                extension = nullptr;
                break;
            case '.':
                extension = cursor;
                break;
            default:
                break;
        }
    }
    return const_cast<char*>(extension != nullptr ? extension : cursor);
}
