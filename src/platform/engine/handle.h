// Generational ids: an index into a slot table plus the slot's generation when the id was made.
// Generation 0 is never used, so a default id is "none"; an id whose slot has moved on is stale.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace ludo {

struct SlotId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;

    bool isNone() const { return generation == 0; }
    // Compared as one word: ids are compared in every list walk (siblings, update lists).
    friend constexpr bool operator==(SlotId a, SlotId b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    }
};

// A slot table that hands out generational ids: the engine's objects, components, sequences and
// tweens, and the realtime server's sessions. T is stored by value (use a pointer type for objects
// that must not move).
template <class T>
class SlotTable {
public:
    SlotTable() = default;
    SlotTable(const SlotTable&) = default;
    SlotTable& operator=(const SlotTable&) = default;
    // A table moved from is left empty, its count with it.
    SlotTable(SlotTable&& other) noexcept { *this = std::move(other); }
    SlotTable& operator=(SlotTable&& other) noexcept {
        if (this == &other) return *this;
        slots_ = std::move(other.slots_);
        count_ = std::exchange(other.count_, 0);
        live_ = std::exchange(other.live_, 0);
        free_ = std::move(other.free_);
        other.slots_.clear();
        other.free_.clear();
        return *this;
    }

    SlotId insert(T value) {
        auto [id, slot] = reuse();
        *slot = std::move(value);
        return id;
    }

    // A new id whose value is the one the slot's last id left (T{} in a new slot), for records
    // that are used again in place: the caller resets what it needs to.
    std::pair<SlotId, T*> reuse() {
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = static_cast<std::uint32_t>(slots_.size());
            slots_.push_back({});
            count_ = index + 1;
        }
        Slot& slot = slots_[index];
        slot.stamp.live = 1;
        ++live_;
        return {{index, slot.stamp.generation}, &slot.value};
    }

    // Null when the id is none or stale. Every handle dereference comes here: the slot's stamp
    // is compared with the one a live slot of the id's generation has, as one word. No slot is
    // live with generation 0, so none needs no test of its own.
    T* find(SlotId id) {
        if (id.index >= count_) return nullptr;
        Slot& slot = slots_[id.index];
        return std::bit_cast<std::uint64_t>(slot.stamp) == std::bit_cast<std::uint64_t>(Stamp{id.generation, 1})
                   ? &slot.value
                   : nullptr;
    }
    const T* find(SlotId id) const { return const_cast<SlotTable*>(this)->find(id); }

    // Ends the id and drops the value now.
    void erase(SlotId id) {
        if (!find(id)) return;
        slots_[id.index].value = T{};
        retire(id);
    }

    // Ends the id but keeps the value until the slot is used again, for a caller that still holds
    // a reference to what the id named while it unwinds.
    void retire(SlotId id) {
        if (!find(id)) return;
        end(id);
        release(id.index);
    }

    // Ends the id and keeps the value, but holds the slot back until release(id.index): for a
    // record still in use while what it named unwinds (a callback that ended its own tween).
    void end(SlotId id) {
        if (!find(id)) return;
        Slot& slot = slots_[id.index];
        slot.stamp.live = 0;
        // Skip 0 on wrap-around so that a recycled slot never makes "none".
        if (++slot.stamp.generation == 0) slot.stamp.generation = 1;
        --live_;
    }
    // A slot ended with end() can be handed out again.
    void release(std::uint32_t index) { free_.push_back(index); }

    template <class F>
    void forEach(F&& f) {
        for (std::uint32_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].stamp.live) f(SlotId{i, slots_[i].stamp.generation}, slots_[i].value);
    }

    std::size_t liveCount() const { return live_; }

private:
    struct Stamp {
        std::uint32_t generation = 1;
        std::uint32_t live = 0;  // 1 while the slot holds a value
    };
    struct Slot {
        T value{};
        Stamp stamp;
    };
    std::vector<Slot> slots_;
    // slots_.size(), kept as a word of its own: a lookup's bound test is then one compare.
    std::uint32_t count_ = 0;
    std::size_t live_ = 0;
    std::vector<std::uint32_t> free_;
};

}  // namespace ludo

template <>
struct std::hash<ludo::SlotId> {
    std::size_t operator()(ludo::SlotId id) const noexcept {
        return (static_cast<std::size_t>(id.generation) << 32) ^ id.index;
    }
};
