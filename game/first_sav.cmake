if(NOT EXISTS "${SAV}")
  string(ASCII 13 10 crlf)
  file(WRITE "${SAV}" "0${crlf}")
endif()
