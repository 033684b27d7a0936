/*
 * Registers a scene whose builder draws the splash page and then adds the component that holds the
 * delay and the name of the scene to load next.
 */
#include "scenes/first_scene.h"

#include "lobby/splash_scene.h"
#include "scenes/shared_pictures.h"
#include "scenes/shell_dialogs.h"
#include "scenes/ui_kit.h"

namespace ludo {
namespace {

void buildFirstScene(Engine& e, const FirstSceneOptions& options) {
    using namespace ui;
    EnsureSharedPictures(e);

    ObjectRef page = addPageBackground(e);
    page->setName("Splash");
    RectTransform titleRect = rowAt(0, 96 * kPx, kMargin);
    // Moves the row's vertical anchors and pivot to the page's middle, so the y offsets here and
    // in the tagline's copy count from there, negative being higher.
    titleRect.anchorMin.y = titleRect.anchorMax.y = titleRect.pivot.y = 0.5f;
    titleRect.anchoredPosition = {0, -60 * kPx};
    addLabel(e, page, "Title", titleRect, "ORU Ludo", 48 * kPx, kWhite, true);
    RectTransform taglineRect = titleRect;
    taglineRect.anchoredPosition = {0, 10 * kPx};
    taglineRect.sizeDelta.y = 40 * kPx;
    addLabel(e, page, "Tagline", taglineRect, "Roll, race and win coins", kBodyFont, kGold);
    // Four seat colours under the title, the board's own signature.
    const Color seats[] = {kSeatRed, kSeatGreen, kSeatBlue, kSeatYellow};
    // Subtracting 1.5 centres the four discs: their offsets are -84, -28, 28 and 84 times kPx,
    // which leaves 16 between discs 40 wide.
    for (int i = 0; i < 4; ++i)
        addShape(e, page, "Seat" + std::to_string(i),
                 RectTransform::centered({(i - 1.5f) * 56 * kPx, 80 * kPx}, {40 * kPx, 40 * kPx}), seats[i],
                 ImageShape::Ellipse);
    ObjectRef spinner = BuildLoadingSpinner(e, page);
    if (auto* dim = spinner->GetComponent<Image>()) {
        dim->color = {0, 0, 0, 0};  // the page shows through
        dim->raycastTarget = false;
    }
    // Shrinks the overlay to a small square below the discs.
    spinner->rect() = RectTransform::centered({0, 200 * kPx}, {100 * kPx, 100 * kPx});
    spinner->SetActive(true);

    auto& splash = page->AddComponent<SplashScene>();
    splash.changeTime = options.changeTime;
    splash.mainMenuScene = options.nextScene;
}

}  // namespace

void RegisterFirstScene(Engine& engine, FirstSceneOptions options) {
    // Copied first, because the lambda's capture moves options away, its sceneName included.
    const std::string name = options.sceneName;
    engine.RegisterScene(name, [options = std::move(options)](Engine& e) { buildFirstScene(e, options); });
}

}  // namespace ludo
