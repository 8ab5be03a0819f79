# The hardening a careful distribution gives a packaged program, for every target of the project. The
# sanitizer and fuzz builds go without: their runtimes check memory themselves and want plain code.
if(COMSETUP_SANITIZE OR COMSETUP_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
endif()

# Checked string and memory functions need the optimiser's knowledge of object sizes.
add_compile_options(-fstack-protector-strong
    "$<$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>:-D_FORTIFY_SOURCE=2>")

if(WIN32)
    # mingw-w64's stack protector and checked functions live in libssp, linked in statically with the
    # runtime; the Windows programs' own image flags are set where they are built.
    add_link_options(-fstack-protector-strong)
    return()
endif()

include(CheckCXXCompilerFlag)
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-clash-protection)
check_cxx_compiler_flag(-fcf-protection COMSETUP_HAVE_CF_PROTECTION)
if(COMSETUP_HAVE_CF_PROTECTION)
    add_compile_options(-fcf-protection)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
