# Writes OUTPUT: a C++ source defining `const char* <SYMBOL>()` and `<SYMBOL>Size()`, the
# concatenated bytes of INPUTS (a ';'-separated list), so the program carries its resources.
# The bytes are unsigned: UTF-8 texts hold bytes above 0x7f.
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(hex "")
foreach(f ${INPUTS})
  file(READ ${f} content HEX)
  string(APPEND hex "${content}0a")
endforeach()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp "// Generated from res/ at build time.\n#include <cstddef>\nnamespace res {\nnamespace {\nconst unsigned char kData[] = {\n${bytes}0x00};\n}\nconst char* ${SYMBOL}() { return reinterpret_cast<const char*>(kData); }\nstd::size_t ${SYMBOL}Size() { return sizeof kData - 1; }\n}  // namespace res\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
