/* Preloaded into the running game by measure.sh: notes the moment of every
 * picture the game presents (SDL_UpdateWindowSurface or ...Rects after its
 * own row copy; the form-colour paint of an exposed window, which fills the
 * picture's rectangle with SDL_FillRect first, is left out, while the black
 * clear of the whole surface before a frame is not) and writes them, in
 * nanoseconds of CLOCK_REALTIME, one a line, to $PIKOTAMA_PRESENT_LOG when
 * the process ends. Measurement only: the game never reads the environment.
 * For the tests of the real window, $PIKOTAMA_EVENT_LOG names a file that
 * gets, as they happen, a line "present" for each of those pictures and a
 * line "wait" each time the game blocks in SDL_WaitEvent, which it calls only
 * while paused: what a test waits on instead of the clock. */
#define _GNU_SOURCE  // NOLINT(bugprone-reserved-identifier): glibc's switch for RTLD_NEXT
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kMaxFrames = 1 << 16 };
static int64_t g_times[kMaxFrames];
static int g_count;
static int g_background;

static int64_t Now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static void Said(const char* line) {
    static int fd = -2;
    if (fd == -2) {
        const char* path = getenv("PIKOTAMA_EVENT_LOG");
        fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (fd >= 0 && write(fd, line, strlen(line)) < 0) fd = -1;
}

static void Presented(void) {
    if (g_background) {
        g_background = 0;
        return;
    }
    if (g_count < kMaxFrames) g_times[g_count++] = Now();
    Said("present\n");
}

int SDL_WaitEvent(void* event) {
    static int (*next)(void*);
    if (!next) next = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_WaitEvent");
    Said("wait\n");
    return next(event);
}

int SDL_FillRect(void* dst, const void* rect, uint32_t color) {
    static int (*next)(void*, const void*, uint32_t);
    if (!next) next = (int (*)(void*, const void*, uint32_t))dlsym(RTLD_NEXT, "SDL_FillRect");
    g_background = rect != NULL;
    return next(dst, rect, color);
}

int SDL_UpdateWindowSurface(void* window) {
    static int (*next)(void*);
    if (!next) next = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    const int result = next(window);
    Presented();
    return result;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
    static int (*next)(void*, const void*, int);
    if (!next) next = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    const int result = next(window, rects, count);
    Presented();
    return result;
}

__attribute__((destructor)) static void WriteLog(void) {
    const char* path = getenv("PIKOTAMA_PRESENT_LOG");
    FILE* f = path ? fopen(path, "w") : NULL;
    if (!f) return;
    for (int i = 0; i < g_count; ++i) fprintf(f, "%lld\n", (long long)g_times[i]);
    fclose(f);
}
