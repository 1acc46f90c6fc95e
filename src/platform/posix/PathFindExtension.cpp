#include "platform/posix/WinKernel.h"

// Windows' rules: the last dot after the last separator, where a space also
// ends a candidate extension.
char* PathFindExtensionA(const char* path) {
    if (path == nullptr) return nullptr;
    const char* extension = nullptr;
    const char* cursor = path;
    for (; *cursor != '\0'; ++cursor) {
        switch (*cursor) {
            case '\\':
            case '/':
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
