# The WebAssembly build (emscripten): the page under build/web/ and, for tests, the
# headless scenario runner under node. Included by the top-level CMakeLists.txt when it
# is configured with emcmake; the firmware comes from the native build.
set(S3CEV40_WEB_DIR ${CMAKE_BINARY_DIR}/web CACHE PATH "where the page's files go")
set(WEB_OUT ${S3CEV40_WEB_DIR})

# The page: its script is emscripten's loader with page.js after it, in one file.
add_executable(s3cev40 web/page_board.cpp)
target_link_libraries(s3cev40 PRIVATE scenario)
set(PAGE_EXPORTS page_start page_error page_reset page_step page_pause page_seconds page_key page_pointer
  page_let_go_of_keys page_type page_take_uart page_panel_version page_keys page_buttons page_leds
  page_segments page_segment_shape page_panel_rgba page_screenshot page_session)
list(TRANSFORM PAGE_EXPORTS PREPEND "_")
string(REPLACE ";" "," PAGE_EXPORTS "${PAGE_EXPORTS}")
target_link_options(s3cev40 PRIVATE -sENVIRONMENT=web -sFORCE_FILESYSTEM=1 --no-entry
  "-sEXPORTED_FUNCTIONS=${PAGE_EXPORTS}" "-sEXPORTED_RUNTIME_METHODS=ccall,cwrap,FS,UTF8ToString,HEAPU8"
  --embed-file ${MONITOR_ELF}@/rom/monitor.elf
  --post-js ${CMAKE_SOURCE_DIR}/web/page.js)
set_target_properties(s3cev40 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${WEB_OUT} SUFFIX ".js"
  LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/page.js;${MONITOR_ELF}")

# The rest of the page's files: the HTML, the firmware image and the five bitmaps.
set(WEB_FILES ${CMAKE_SOURCE_DIR}/web/index.html ${FIRMWARE_ELF})
foreach(bitmap MENU FRUTAS1 FRUTAS2 VERDURAS1 VERDURAS2)
  list(APPEND WEB_FILES ${ASSETS_DIR}/${bitmap}.bmp)
endforeach()
add_custom_target(web_files ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEB_FILES} ${WEB_OUT}/
  DEPENDS ${WEB_FILES}
  COMMENT "the page's files in ${WEB_OUT}")

# The scenario runner under node, reading and writing the host's files directly.
add_executable(s3cev40-sim-node web/scenario_node.cpp)
target_link_libraries(s3cev40-sim-node PRIVATE scenario)
target_link_options(s3cev40-sim-node PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
  -sWASM_ASYNC_COMPILATION=0)
set_target_properties(s3cev40-sim-node PROPERTIES OUTPUT_NAME s3cev40-sim SUFFIX ".js")
