#pragma once
// Device resources are reference counted: whoever creates or keeps one holds a reference and
// gives it back with release(); the last release frees it. A part of a resource (a texture's
// level surface) counts on its owner instead of itself.
#include <cstdint>

namespace gfx {

class Resource {
  public:
    virtual ~Resource() = default;
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    virtual uint32_t addRef() { return ++references_; }
    virtual uint32_t release() {
        uint32_t left = --references_;
        if (left == 0) delete this;
        return left;
    }

  protected:
    Resource() = default;

  private:
    uint32_t references_ = 1;
};

}  // namespace gfx
