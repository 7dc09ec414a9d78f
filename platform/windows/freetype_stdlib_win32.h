/* FreeType's standard library header, with fopen replaced by one that takes
   a UTF-8 name (freetype_fopen_win32.c): the game's folder may be named in
   any script, and fopen reads names in the ANSI code page. */
#ifndef PIKOTAMA_FREETYPE_STDLIB_WIN32_H
#define PIKOTAMA_FREETYPE_STDLIB_WIN32_H
#include <freetype/config/ftstdlib.h>
#include <stdio.h>

FILE* pikotama_fopen_utf8(const char* path, const char* mode);
#undef ft_fopen
#define ft_fopen pikotama_fopen_utf8
#endif
