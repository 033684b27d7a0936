// Two exclusive bet options: choosing one locks both toggles and opens that option's plus
// button; ResetBtns frees both again.
#pragma once

#include "platform/engine/engine.h"
#include "platform/engine/ui_elements.h"

namespace ludo {

class SelectSingleBet : public Component {
public:
    Ref<Toggle> toggle1, toggle2;
    Ref<Button> panel1plusBtn, panel2plusBtn;

    void Toggle1BtnClick() { choose(toggle1, toggle2, panel1plusBtn); }
    void Toggle2BtnClick() { choose(toggle2, toggle1, panel2plusBtn); }
    void ResetBtns();

protected:
    void Start() override;

private:
    void choose(const Ref<Toggle>& on, const Ref<Toggle>& off, const Ref<Button>& plus);
};

}  // namespace ludo
