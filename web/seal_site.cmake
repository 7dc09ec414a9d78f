# cmake -DSITE=DIR -DWORKER=service-worker.js -P seal_site.cmake
# Writes DIR/service-worker.js from WORKER: the list of the site's files and a
# cache name made of their content (the worker's own source included), so
# that any change to the site is a new cache. The file is rewritten only
# when it changes.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files service-worker.js)
list(SORT files)
file(SHA256 ${WORKER} digest)
set(SITE_FILES "")
foreach(f ${files})
  file(SHA256 ${SITE}/${f} h)
  string(APPEND digest "\n${f} ${h}")
  string(APPEND SITE_FILES "  '${f}',\n")
endforeach()
string(SHA256 digest "${digest}")
string(SUBSTRING ${digest} 0 16 SITE_HASH)
configure_file(${WORKER} ${SITE}/service-worker.js @ONLY)
