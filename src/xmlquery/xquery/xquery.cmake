# Builds the XQuery engine's script: npm installs the pinned packages into the
# build folder, and esbuild bundles them with our entry script into one file
# for Node.js, tollmarsh-xquery.js beside the executables, where the engine's
# worker process loads it from (xquery/ScriptWorker.cpp). Node.js itself is
# needed at run time only.
find_program(TM_NPM_EXECUTABLE npm REQUIRED)
find_program(TM_ESBUILD_EXECUTABLE esbuild REQUIRED)

set(tm_xq_js_source ${CMAKE_CURRENT_SOURCE_DIR}/xquery/js)
set(tm_xq_js_build ${CMAKE_CURRENT_BINARY_DIR}/xquery-js)
set(tm_xq_npm_stamp ${tm_xq_js_build}/npm-ci.stamp)
set(tm_xq_bundle ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/tollmarsh-xquery.js)
file(MAKE_DIRECTORY ${tm_xq_js_build})

# node_modules stays in the build folder; the stamp reruns npm only when the
# package files change. Packages already in npm's cache are not fetched again,
# so a rebuild works offline.
add_custom_command(
  OUTPUT ${tm_xq_npm_stamp}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          ${tm_xq_js_source}/package.json ${tm_xq_js_source}/package-lock.json ${tm_xq_js_build}
  COMMAND ${TM_NPM_EXECUTABLE} ci --prefer-offline --ignore-scripts --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${tm_xq_npm_stamp}
  WORKING_DIRECTORY ${tm_xq_js_build}
  DEPENDS ${tm_xq_js_source}/package.json ${tm_xq_js_source}/package-lock.json
  COMMENT "Installing the XQuery engine's npm packages"
  VERBATIM)

# The oldest Node.js it runs on is Debian 12's (18).
set(tm_xq_js_scripts ${tm_xq_js_source}/entry.js)
add_custom_command(
  OUTPUT ${tm_xq_bundle}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${tm_xq_js_scripts} ${tm_xq_js_build}
  COMMAND ${TM_ESBUILD_EXECUTABLE} entry.js --bundle --platform=node --format=cjs --target=node18
          --main-fields=module,main --minify --log-level=warning --outfile=${tm_xq_bundle}
  WORKING_DIRECTORY ${tm_xq_js_build}
  DEPENDS ${tm_xq_npm_stamp} ${tm_xq_js_scripts}
  COMMENT "Bundling the XQuery engine's script"
  VERBATIM)
add_custom_target(tm_xquery_script ALL DEPENDS ${tm_xq_bundle})
# Every program that links the engine finds the script beside it.
add_dependencies(tm_xq_xquery tm_xquery_script)
