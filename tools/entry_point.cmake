# Sets WDN_TOOL_HAVE_ENTRY when a manager source defines camera_denoising_manager, which the
# command and its end-to-end tests need (the tool's core builds without it).
file(GLOB WDN_MANAGER_SOURCES ${PROJECT_SOURCE_DIR}/manager/*.cpp ${PROJECT_SOURCE_DIR}/manager/*.c)
set(WDN_TOOL_HAVE_ENTRY OFF)
foreach(src ${WDN_MANAGER_SOURCES})
  file(STRINGS ${src} defines REGEX "^[^/]*int[ \t]+camera_denoising_manager[ \t]*\\(")
  if(defines)
    set(WDN_TOOL_HAVE_ENTRY ON)
  endif()
endforeach()
