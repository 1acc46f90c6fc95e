# Writes the page's files into one C++ source as byte arrays, so that the
# program serves them without reading anything from disk.
# Called with -DOUTPUT=... -DFILES=a;b;c -DBASE=dir.
set(body "// Generated from tools/localplayer/serve/web; do not edit.\n#include \"WebAssets.h\"\n\nnamespace localplayer {\nnamespace {\n")
set(table "")
set(index 0)
foreach(file IN LISTS FILES)
  file(READ "${BASE}/${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(LENGTH "${hex}" hexLength)
  math(EXPR length "${hexLength} / 2")
  string(APPEND body "const unsigned char kFile${index}[] = {${bytes}0};\n")
  string(APPEND table "    {\"/${file}\", {reinterpret_cast<const char*>(kFile${index}), ${length}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "}  // namespace\n\nconst std::map<std::string, std::string_view>& WebAssets() {\n    static const std::map<std::string, std::string_view> assets{\n${table}    };\n    return assets;\n}\n\n}  // namespace localplayer\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
