# The hardening Debian builds get from dpkg-buildflags: fortified libc calls (they
# need optimisation, so not in a Debug build), a strong stack protector, stack clash
# and control-flow protection, position-independent executables and a read-only,
# eagerly bound relocation table.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

add_compile_options(
  "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>"
  -fstack-protector-strong)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "KV_HAS${flag}" var)
  check_cxx_compiler_flag(${flag} ${var})
  if(${var})
    add_compile_options(${flag})
  endif()
endforeach()
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_link_options(-Wl,-z,relro -Wl,-z,now)
set(KV_HARDENED ON)
