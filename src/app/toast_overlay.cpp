#include "app/toast_overlay.h"

#include <algorithm>

#include "platform/engine/ui_elements.h"

namespace ludo {
namespace {

constexpr float kFontSize = 34;
constexpr float kFade = 0.3f;  // seconds of fading at the end
const Color kBack{30, 30, 36, 225};

// Hides the toast when its time is up. Driven from Update on purpose: a delayed call would keep
// the window loop at full frame rate for the whole toast, and the fade needs no smoothness.
class ToastView : public Component {
public:
    double shownAt = 0;
    double seconds = 2;
    Ref<Image> back;
    Ref<Label> text;

protected:
    void Update() override {
        const double left = shownAt + seconds - engine().time();
        if (left <= 0) {
            gameObject().SetActive(false);
            return;
        }
        const float alpha = static_cast<float>(std::min(1.0, left / kFade));
        if (auto* b = back.get()) b->color.a = static_cast<std::uint8_t>(kBack.a * alpha);
        if (auto* t = text.get()) t->color.a = static_cast<std::uint8_t>(255 * alpha);
    }
};

}  // namespace

void ToastOverlay::Show(const std::string& text, float seconds) {
    if (!root_) {
        root_ = engine_.CreateObject("ToastOverlay");
        root_->DontDestroyOnLoad();
        root_->rect() = RectTransform::stretch();
        ObjectRef box = engine_.CreateObject("Toast", root_);
        auto& back = box->AddComponent<Image>();
        back.shape = ImageShape::RoundedRectangle;
        back.cornerRadius = 36;
        back.raycastTarget = false;
        ObjectRef label = engine_.CreateObject("Text", box);
        label->rect() = RectTransform::stretch(20);
        auto& l = label->AddComponent<Label>();
        l.fontSize = kFontSize;
        auto& view = box->AddComponent<ToastView>();
        view.back = &back;
        view.text = &l;
    }
    ObjectRef box = root_->child(0);
    auto* view = box->GetComponent<ToastView>();
    auto* label = box->child(0)->GetComponent<Label>();
    label->text = text;
    label->color = {255, 255, 255, 255};
    view->back->color = kBack;
    view->shownAt = engine_.time();
    view->seconds = std::max(0.1f, seconds);
    // Wide enough for the text at roughly half an em per character, inside the canvas margins.
    const Vec2 canvas = engine_.canvasSize();
    const float width = std::clamp(80 + 0.52f * kFontSize * static_cast<float>(text.size()), 240.0f, canvas.x - 80);
    box->rect() = RectTransform::centered({0, canvas.y / 2 - 230}, {width, 96});
    box->SetActive(true);
}

std::string ToastOverlay::visibleText() const {
    if (!root_ || root_->childCount() == 0) return {};
    ObjectRef box = root_->child(0);
    if (!box->activeInHierarchy()) return {};
    return box->child(0)->GetComponent<Label>()->text;
}

}  // namespace ludo
