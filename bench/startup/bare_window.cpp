// The least an SDL program does to show a window here: SDL's video started with the hints the reader
// sets, a window of the size given, one frame of lines drawn and presented, then waiting for events.
// bench_startup starts it beside the reader: what it costs, every program built on SDL and Xlib
// pays before any work of its own.
//
//   bare_sdl_window [WIDTH HEIGHT]
#include <SDL2/SDL.h>

#include <cstdlib>

namespace {

void Draw(SDL_Window* window) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (!s) return;
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0xF4, 0xEC, 0xD8));
  // Rows of dark bars where a page has its lines, so the window shows ink as a page does.
  const Uint32 ink = SDL_MapRGB(s->format, 0x30, 0x30, 0x30);
  for (int y = 40; y + 16 < s->h - 40; y += 28) {
    SDL_Rect line{40, y, s->w - 80, 16};
    SDL_FillRect(s, &line, ink);
  }
  SDL_UpdateWindowSurface(window);
}

}  // namespace

int main(int argc, char** argv) {
  const int w = argc > 2 ? std::atoi(argv[1]) : 1000, h = argc > 2 ? std::atoi(argv[2]) : 700;
  if (w <= 0 || h <= 0) return 2;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("bare window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                        SDL_WINDOW_SHOWN);
  if (!window) return 1;
  Draw(window);
  SDL_Event e;
  while (SDL_WaitEvent(&e)) {
    if (e.type == SDL_QUIT) break;
    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
      Draw(window);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
