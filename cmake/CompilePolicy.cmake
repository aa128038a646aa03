# One compile policy for every target of ours: standard, warnings, Qt guards, sanitizers.
add_library(velmorix_policy INTERFACE)
target_compile_features(velmorix_policy INTERFACE cxx_std_20)
target_compile_options(velmorix_policy INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast -Wshadow -Wnon-virtual-dtor
  -Woverloaded-virtual -Wcast-qual -Wcast-align
  $<$<BOOL:${VELMORIX_WERROR}>:-Werror>)
target_compile_definitions(velmorix_policy INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER QT_DISABLE_DEPRECATED_UP_TO=0x060400)
if(VELMORIX_FUZZ)
  # Coverage for libFuzzer in every target; the fuzz targets add the fuzzer's main themselves.
  set(_fuzz -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_compile_options(velmorix_policy INTERFACE ${_fuzz})
  target_link_options(velmorix_policy INTERFACE -fsanitize=address,undefined)
endif()
if(VELMORIX_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(velmorix_policy INTERFACE ${_san})
  target_link_options(velmorix_policy INTERFACE ${_san})
endif()
# Debian's hardening for what ships: checked libc calls, a stack protector, full RELRO, PIE. The
# sanitizer and fuzzer builds keep their own instrumentation instead, and _FORTIFY_SOURCE wants an
# optimised build.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(NOT VELMORIX_SANITIZE AND NOT VELMORIX_FUZZ)
  target_compile_definitions(velmorix_policy INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  target_compile_options(velmorix_policy INTERFACE -fstack-protector-strong)
endif()
target_link_options(velmorix_policy INTERFACE -Wl,-z,relro -Wl,-z,now)
