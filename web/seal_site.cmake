# cmake -DSITE=DIR -DWORKER=service-worker.js -DPAGE=index.html -P seal_site.cmake
# Seals a built site: names its build and tells the worker what the build is.
# The build is named after the content of the site (the worker's own source
# included), so any change to it is a new build. PAGE (default DIR/index.html,
# which may already be sealed) becomes DIR/index.html with the build's name
# in its pikotama-build meta tag: the page asks for its other files under that
# name. DIR/service-worker.js gets the name and every file's SHA-256: it keeps
# a file only when its bytes are those. Files are rewritten only when they
# change.
if(NOT DEFINED PAGE)
  set(PAGE ${SITE}/index.html)
endif()
set(kBuildTag "(<meta name=\"pikotama-build\" content=\")[^\"]*(\">)")
file(READ ${PAGE} page)
if(NOT page MATCHES "${kBuildTag}")
  message(FATAL_ERROR "${PAGE} has no <meta name=\"pikotama-build\" content=\"\">")
endif()
# The page without its build's name stands for itself in the build's name.
string(REGEX REPLACE "${kBuildTag}" "\\1\\2" unnamed "${page}")
string(SHA256 page_digest "${unnamed}")

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files service-worker.js index.html)
# A file's compressed siblings (precompress_site.cmake) are the server's, not the build's.
list(FILTER files EXCLUDE REGEX "\\.(gz|br)$")
list(SORT files)
file(SHA256 ${WORKER} digest)
string(APPEND digest "\nindex.html ${page_digest}")
set(hashes "")
foreach(f ${files})
  file(SHA256 ${SITE}/${f} h)
  string(APPEND digest "\n${f} ${h}")
  string(APPEND hashes "  '${f}': '${h}',\n")
endforeach()
string(SHA256 digest "${digest}")
string(SUBSTRING ${digest} 0 16 SITE_BUILD)

string(REGEX REPLACE "${kBuildTag}" "\\1${SITE_BUILD}\\2" sealed "${unnamed}")
set(old "")
if(EXISTS ${SITE}/index.html)
  file(READ ${SITE}/index.html old)
endif()
if(NOT old STREQUAL sealed)
  file(WRITE ${SITE}/index.html "${sealed}")
endif()
string(SHA256 h "${sealed}")
set(SITE_FILES "  'index.html': '${h}',\n${hashes}")
configure_file(${WORKER} ${SITE}/service-worker.js @ONLY)
