# One place that gives every target of ours the same language level and warnings.
# Warnings stop the build only where we ask for it (the presets and CI): a
# user's newer compiler may warn where ours does not.
option(VORN_WERROR "Treat compiler warnings as errors" OFF)

function(vorn_set_options target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VORN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
