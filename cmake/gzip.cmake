# quarnel_gzip(TARGET INPUT OUTPUT): OUTPUT is INPUT squeezed by gzip -9n, made
# by the target TARGET in every build. Debian wants manual pages and the
# changelog compressed, and without a timestamp, so the package is the same
# whenever it is built.
find_program(GZIP gzip REQUIRED)

function(quarnel_gzip target input output)
  get_filename_component(folder "${output}" DIRECTORY)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND "${GZIP}" -9nc "${input}" > "${output}"
    DEPENDS "${input}")
  add_custom_target(${target} ALL DEPENDS "${output}")
endfunction()
