# Install rules of the programs. A program is installed, given its manual page
# and taken into the Debian package by one line in its CMakeLists.txt:
#   varnel_install_program(<target>)
# Its manual page is doc/man/<target>.1.in (man(7) format; @VARNEL_PRODUCT_VERSION@
# and @VARNEL_RELEASE_DATE@ are filled in), installed compressed into man1.
# The list of installed programs is the global property VARNEL_INSTALLED_PROGRAMS.
include_guard(GLOBAL)
include(GNUInstallDirs)

set(VARNEL_MAN_SOURCE_DIR "${PROJECT_SOURCE_DIR}/doc/man")
set(VARNEL_MAN_BINARY_DIR "${PROJECT_BINARY_DIR}/man")

# varnel_compressed_file(<source> <output>): <output> is <source> compressed
# with gzip at its best and without a name or time stamp, as Debian wants its
# manual pages and changelogs; rebuilt when the source changes.
function(varnel_compressed_file source output)
  get_filename_component(name "${output}" NAME)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND gzip -9 -n -c "${source}" > "${output}"
    DEPENDS "${source}"
    COMMENT "Compressing ${name}"
    VERBATIM)
endfunction()

function(varnel_install_program target)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "varnel_install_program: no target '${target}'")
  endif()
  set(page_source "${VARNEL_MAN_SOURCE_DIR}/${target}.1.in")
  if(NOT EXISTS "${page_source}")
    message(FATAL_ERROR "varnel_install_program: ${target} needs its manual page ${page_source}")
  endif()

  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  set(page "${VARNEL_MAN_BINARY_DIR}/${target}.1")
  configure_file("${page_source}" "${page}" @ONLY)
  varnel_compressed_file("${page}" "${page}.gz")
  add_custom_target(${target}_manual_page ALL DEPENDS "${page}.gz")
  install(FILES "${page}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  set_property(GLOBAL APPEND PROPERTY VARNEL_INSTALLED_PROGRAMS ${target})
endfunction()
