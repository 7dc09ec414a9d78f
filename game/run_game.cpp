#include "game/run_game.h"

#include <exception>
#include <memory>

#include "game/form.h"
#include "runtime/exception.h"

namespace game {

int RunGame(plat::Host& host) {
    host.SetTitle(kAppTitle);
    // A run holds one game; playing again is a new run in the same window,
    // as if the program had been started again.
    do {
        std::unique_ptr<TForm1> form;
        try {
            form = std::make_unique<TForm1>(host);
        } catch (const std::exception& e) {
            // Nothing has been written yet; end without running a frame.
            host.ShowStartupError(e.what(), plat::FileOf(e));
            return 1;
        }
        try {
            // The icon is a nicety: a missing or broken one changes nothing else.
            plat::TBitmap icon;
            icon.LoadFromFile(host.ExeDir() + "/dat/icon.bmp");
            host.SetIcon(icon);
        } catch (const std::exception&) {
        }
        // The host records the game (or watches one) by what it shows.
        const auto progress = [&host](const TForm1& f, std::int32_t best) {
            const GameState& s = f.State();
            host.Progress({s.TitleMode, s.GameOverMode, s.Score, best});
        };
        const std::int32_t best = form->State().HighScore;
        progress(*form, best);
        host.Run([f = form.get(), &host, progress, best] {
            f->AEIdle();
            host.OfferNewRun(f->State().GameOverMode);
            progress(*f, best);
        });
        form.reset();  // FormDestroy, then the sound component
    } while (host.TakeNewRun());
    return 0;
}

}  // namespace game
