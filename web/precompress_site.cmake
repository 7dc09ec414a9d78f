# cmake -DSITE=DIR [-DBROTLI=/usr/bin/brotli] -P precompress_site.cmake
# Writes a .gz (and, with BROTLI, a .br) beside every text file and the
# wasm of a sealed site, for a server that sends a client the smaller one
# it takes (pikotama-board does; docs/board.md). A sibling is written again
# only when its file is newer. The siblings are
# no files of the build: the seal leaves them out of the worker's list.
file(GLOB_RECURSE files LIST_DIRECTORIES false ${SITE}/*.html ${SITE}/*.js ${SITE}/*.css ${SITE}/*.json
     ${SITE}/*.webmanifest ${SITE}/*.txt ${SITE}/*.svg ${SITE}/*.wasm ${SITE}/*.data)
foreach(f ${files})
  if(NOT EXISTS ${f}.gz OR ${f} IS_NEWER_THAN ${f}.gz)
    # -n: no name or time in the stream, so a build gives the same bytes.
    execute_process(COMMAND gzip -9 -n -k -f ${f} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip failed on ${f}")
    endif()
  endif()
  if(BROTLI AND (NOT EXISTS ${f}.br OR ${f} IS_NEWER_THAN ${f}.br))
    execute_process(COMMAND ${BROTLI} -q 11 -k -f ${f} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "brotli failed on ${f}")
    endif()
    # brotli keeps the file's time to the second only, which would make the
    # sibling older than its file.
    file(TOUCH_NOCREATE ${f}.br)
  endif()
endforeach()
