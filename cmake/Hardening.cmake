# The hardening Debian builds its packages with (dpkg-buildflags with
# hardening=+all): stack protector, fortified libc calls in optimised builds,
# a read-only relocation table bound at start. Sanitizer and fuzz builds go
# without: they bring their own checks.
if(VARNEL_SANITIZE STREQUAL "" AND NOT VARNEL_BUILD_FUZZ)
  add_compile_options(-fstack-protector-strong
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
