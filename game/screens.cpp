// The title and game-over screens, and the start of the one game of a run.
#include "game/form.h"
#include "game/label.h"
#include "game/rounding.h"
#include "gfx/text_aa.h"

namespace game {

void TForm1::DrawTitle(std::int32_t variant) {
    BackBuffer->Fill(0, 0, 0);
    const int mid = RoundHalfEven(BackBuffer->Width() / 2.0);
    plat::TFont& font = BackBuffer->Canvas().Font;
    gfx::DrawTextAA(*BackBuffer, mid - 20, 100, font, "ピコタマ");
    gfx::DrawTextAA(*BackBuffer, mid - 40, 120, font, Label("ハイスコア:", S.HighScore));

    // Centred on the outer window width, as the picture has always stood.
    const int x = RoundHalfEven((PlayerBmp->Width() + host.FormWidth()) / 2.0) - 10;
    plat::TCanvas& canvas = BackBuffer->Canvas();
    if (variant == 1) {
        canvas.Draw(x, 200, *PlayerBmp);
        canvas.Draw(x, 250, *ItemBmp);
    } else if (variant == 2) {
        canvas.Draw(x, 200, *PlayerBmp);
        canvas.Draw(x, 250, *EnemyBmp);
    }

    if (host.GetKeyState(plat::VK_SPACE) < 0) ResetForGameStart();
    Present();
}

void TForm1::ResetForGameStart() {
    S.TitleMode = false;
    for (auto& spark : S.Sparks) spark.Radius = 0;
    for (auto& obj : S.Objs) obj.Y = -1000;
    for (auto& star : S.Stars) star.Y = -199;
    S.Blocks.fill(0);
    S.HP = 1;
    S.PlayerX = StartX();
    S.PlayerY = 100;
    S.FrameCount = 0;
}

void TForm1::DrawGameOver() {
    BackBuffer->Fill(0, 0, 0);
    const int mid = RoundHalfEven(BackBuffer->Width() / 2.0);
    plat::TFont& font = BackBuffer->Canvas().Font;  // still in the last HUD colour
    gfx::DrawTextAA(*BackBuffer, mid - 30, 100, font, "おしまい！");
    gfx::DrawTextAA(*BackBuffer, mid - 30, 150, font, Label("スコア:", S.Score));
    Present();
}

}  // namespace game
