// The root of the form library's objects: a name, an owner that frees what it owns, and
// the event types handlers use.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject& sender)>;

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;
    TComponent* Owner() const { return owner_; }

private:
    TComponent* owner_;
    std::vector<std::unique_ptr<TComponent>> owned_;
};

}  // namespace vcl
