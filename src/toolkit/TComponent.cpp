#include "toolkit/TComponent.h"

#include <algorithm>

namespace vcl {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) owner_->owned_.emplace_back(this);
}

TComponent::~TComponent() {
    // Free in reverse order of creation.
    while (!owned_.empty()) {
        TComponent* last = owned_.back().release();
        owned_.pop_back();
        last->owner_ = nullptr;
        delete last;
    }
    // Freed directly (a form closing itself): leave the owner's list.
    if (owner_) {
        auto& list = owner_->owned_;
        auto it = std::find_if(list.begin(), list.end(), [this](const auto& p) { return p.get() == this; });
        if (it != list.end()) {
            it->release();
            list.erase(it);
        }
    }
}

}  // namespace vcl
