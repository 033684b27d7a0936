#include <gtest/gtest.h>

#include "platform/engine/engine.h"

using namespace ludo;

namespace {

// Writes every callback it gets into a shared journal.
class Journal : public Component {
public:
    explicit Journal(std::vector<std::string>* out, std::string name = "c") : out_(out), name_(std::move(name)) {}
    std::function<void()> onUpdate;

protected:
    void Awake() override { out_->push_back(name_ + ".Awake"); }
    void OnEnable() override { out_->push_back(name_ + ".OnEnable"); }
    void Start() override { out_->push_back(name_ + ".Start"); }
    void Update() override {
        out_->push_back(name_ + ".Update");
        if (onUpdate) onUpdate();
    }
    void OnDisable() override { out_->push_back(name_ + ".OnDisable"); }
    void OnDestroy() override { out_->push_back(name_ + ".OnDestroy"); }
    void OnApplicationPause(bool p) override { out_->push_back(name_ + (p ? ".Pause" : ".Resume")); }

private:
    std::vector<std::string>* out_;
    std::string name_;
};

using Calls = std::vector<std::string>;

}  // namespace

TEST(Lifecycle, CallbacksRunInOrderAcrossEnableDisableAndDestroy) {
    Calls calls, other;  // outlive the engine, whose shutdown still reports
    Engine engine;
    auto obj = engine.CreateObject("o");
    auto& c = obj->AddComponent<Journal>(&calls);
    EXPECT_EQ(calls, (Calls{"c.Awake", "c.OnEnable"}));
    engine.Step();
    engine.Step();
    EXPECT_EQ(calls, (Calls{"c.Awake", "c.OnEnable", "c.Start", "c.Update", "c.Update"}));

    calls.clear();
    c.setEnabled(false);
    engine.Step();
    c.setEnabled(true);
    engine.SetApplicationPaused(true);
    engine.SetApplicationPaused(false);
    engine.Destroy(obj);
    EXPECT_TRUE(obj);  // destroy is deferred to the end of the frame
    engine.Step();
    EXPECT_EQ(calls, (Calls{"c.OnDisable", "c.OnEnable", "c.Pause", "c.Resume", "c.Update",
                            "c.OnDisable", "c.OnDestroy"}));
    EXPECT_FALSE(obj);
}

TEST(Lifecycle, InactiveObjectWaitsForAwakeAndStartUntilActivatedThroughItsParent) {
    Calls calls, other;  // outlive the engine, whose shutdown still reports
    Engine engine;
    auto parent = engine.CreateObject("parent");
    auto child = engine.CreateObject("child", parent);
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    child->AddComponent<Journal>(&calls);
    engine.Step();
    EXPECT_TRUE(calls.empty());

    parent->SetActive(true);
    EXPECT_EQ(calls, (Calls{"c.Awake", "c.OnEnable"}));
    engine.Step();
    EXPECT_EQ(calls.back(), "c.Update");

    calls.clear();
    parent->SetActive(false);
    EXPECT_EQ(calls, (Calls{"c.OnDisable"}));
    // A component disabled before its first frame never starts.
    auto lone = engine.CreateObject("lone");
    auto& j = lone->AddComponent<Journal>(&other, "j");
    j.setEnabled(false);
    engine.Step();
    EXPECT_EQ(other, (Calls{"j.Awake", "j.OnEnable", "j.OnDisable"}));
}

TEST(Lifecycle, StaleHandlesReadAsNoneAndSlotsAreReused) {
    Calls calls, other;  // outlive the engine, whose shutdown still reports
    Engine engine;
    auto a = engine.CreateObject("a");
    Ref<Journal> comp = &a->AddComponent<Journal>(&calls);
    auto weak = comp->lifetime();
    engine.Destroy(a);
    engine.Step();
    EXPECT_FALSE(a);
    EXPECT_FALSE(comp);
    EXPECT_TRUE(weak.expired());
    // The recycled slot gets a new generation: the old handle stays none.
    auto b = engine.CreateObject("b");
    EXPECT_EQ(b.id().index, a.id().index);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
}

// Only an id handed out for a slot that still holds its value finds it: a free slot is not found
// under its old generation nor under the one it will hand out next, whether its value was dropped
// (erase) or kept (retire).
TEST(Lifecycle, SlotTableFindsOnlyLiveIdsOfTheirGeneration) {
    SlotTable<int> table;
    EXPECT_EQ(table.find(SlotId{}), nullptr);  // none, in an empty table
    const SlotId erased = table.insert(10);
    const SlotId retired = table.insert(20);
    const SlotId kept = table.insert(30);
    table.erase(erased);
    table.retire(retired);
    const std::pair<const char*, SlotId> missing[] = {
        {"none", SlotId{}},
        {"erased", erased},
        {"retired", retired},
        {"erased slot's next generation", SlotId{erased.index, erased.generation + 1}},
        {"retired slot's next generation", SlotId{retired.index, retired.generation + 1}},
        {"kept slot's other generation", SlotId{kept.index, kept.generation + 1}},
        {"past the end", SlotId{7, 1}},
    };
    for (const auto& [what, id] : missing) EXPECT_EQ(table.find(id), nullptr) << what;
    ASSERT_NE(table.find(kept), nullptr);
    EXPECT_EQ(*table.find(kept), 30);
    // The freed slots are used again under their next generation; the old ids stay missing.
    const SlotId again = table.insert(40);
    const SlotId againToo = table.insert(50);
    for (SlotId id : {again, againToo}) {
        EXPECT_TRUE(id.index == erased.index || id.index == retired.index);
        ASSERT_NE(table.find(id), nullptr);
    }
    EXPECT_EQ(*table.find(again), 40);
    EXPECT_EQ(*table.find(againToo), 50);
    EXPECT_EQ(table.find(erased), nullptr);
    EXPECT_EQ(table.find(retired), nullptr);
    EXPECT_EQ(table.liveCount(), 3u);
    // A moved table finds what it held; the one it came from is empty and finds nothing.
    SlotTable<int> moved = std::move(table);
    ASSERT_NE(moved.find(kept), nullptr);
    EXPECT_EQ(*moved.find(kept), 30);
    EXPECT_EQ(table.find(kept), nullptr);  // NOLINT: the moved-from table is left empty
    EXPECT_EQ(table.liveCount(), 0u);
    EXPECT_NE(table.insert(60), SlotId{});
}

TEST(Lifecycle, DestroyingAParentDestroysChildrenFirstAndComponentAlone) {
    Calls calls, other;  // outlive the engine, whose shutdown still reports
    Engine engine;
    auto p = engine.CreateObject("p");
    auto k = engine.CreateObject("k", p);
    p->AddComponent<Journal>(&calls, "p");
    k->AddComponent<Journal>(&calls, "k");
    auto& extra = p->AddComponent<Journal>(&calls, "x");
    calls.clear();
    engine.Destroy(extra);
    engine.Step();
    EXPECT_EQ(p->components().size(), 1u);
    EXPECT_EQ(calls.back(), "x.OnDestroy");
    calls.clear();
    engine.Destroy(p);
    engine.Step();
    EXPECT_EQ(calls, (Calls{"p.Update", "k.Update", "k.OnDisable", "k.OnDestroy", "p.OnDisable",
                            "p.OnDestroy"}));
    EXPECT_FALSE(k);
}

// When the engine goes, each object's children go last first, then its components last added
// first; by then the children are unlinked, and a component added meanwhile goes with the object.
TEST(Lifecycle, EngineShutdownDestroysChildrenLastFirstThenComponentsLastAddedFirst) {
    struct Probe : Component {
        Calls* out = nullptr;

    protected:
        void OnDestroy() override {
            out->push_back("children " + std::to_string(gameObject().childCount()));
            gameObject().AddComponent<Probe>().out = out;  // added while the object goes
        }
    };
    for (int kids : {3, 20}) {  // few children are kept on the stack, many are not
        Calls calls;
        Calls expected;
        {
            Engine engine;
            auto parent = engine.CreateObject("parent");
            auto sibling = engine.CreateObject("sibling");  // a root destroyed before parent
            sibling->AddComponent<Journal>(&calls, "s");
            parent->AddComponent<Journal>(&calls, "p1");
            parent->AddComponent<Probe>().out = &calls;
            parent->AddComponent<Journal>(&calls, "p2");
            for (int i = 0; i < kids; ++i)
                engine.CreateObject("kid", parent)->AddComponent<Journal>(&calls, "k" + std::to_string(i));
            engine.Step();
            calls.clear();
            expected = {"s.OnDisable", "s.OnDestroy"};
            for (int i = kids - 1; i >= 0; --i) {
                expected.push_back("k" + std::to_string(i) + ".OnDisable");
                expected.push_back("k" + std::to_string(i) + ".OnDestroy");
            }
            for (const char* e : {"p2.OnDisable", "p2.OnDestroy", "children 0", "p1.OnDisable", "p1.OnDestroy"})
                expected.push_back(e);
        }
        EXPECT_EQ(calls, expected) << kids << " children";
    }
}

TEST(Lifecycle, ComponentsAddedDuringUpdateStartOnTheNextFrame) {
    Calls calls, other;  // outlive the engine, whose shutdown still reports
    Engine engine;
    auto o = engine.CreateObject("o");
    auto& first = o->AddComponent<Journal>(&calls, "a");
    first.onUpdate = [&] {
        if (!o->GetComponents<Journal>().empty() && o->GetComponents<Journal>().size() == 1)
            o->AddComponent<Journal>(&calls, "b");
    };
    engine.Step();
    EXPECT_EQ(calls, (Calls{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "b.Awake", "b.OnEnable"}));
    calls.clear();
    engine.Step();
    EXPECT_EQ(calls, (Calls{"b.Start", "a.Update", "b.Update"}));
}

namespace {

class StartProbe : public Component {
public:
    StartProbe(Calls* out, std::string name) : out_(out), name_(std::move(name)) {}
    std::function<void()> onStart;

protected:
    void Start() override {
        out_->push_back(name_);
        if (onStart) onStart();
    }

private:
    Calls* out_;
    std::string name_;
};

}  // namespace

// A Start that activates components not started yet: those behind the entry that was next in the
// start pass start in the same frame, those between it and the starting one, or behind the last
// entry, in the next.
TEST(Lifecycle, ComponentsActivatedFromStartJoinThePassOnlyBehindItsNextEntry) {
    Calls calls;
    Engine engine;
    std::vector<ObjectRef> objects;
    std::vector<StartProbe*> probes;
    // b, d, e and f made inactive, so that they are not waiting to start until activated.
    for (std::string name : {"a", "b", "c", "d", "e", "f"}) {
        objects.push_back(engine.CreateObject(name));
        if (name != "a" && name != "c") objects.back()->SetActive(false);
        probes.push_back(&objects.back()->AddComponent<StartProbe>(&calls, name));
    }
    probes[0]->onStart = [&] {
        objects[3]->SetActive(true);  // behind c, the next entry: this frame
        objects[1]->SetActive(true);  // between a and c: next frame
    };
    probes[2]->onStart = [&] { objects[4]->SetActive(true); };  // behind d, now next: this frame
    probes[4]->onStart = [&] { objects[5]->SetActive(true); };  // e is the last entry: next frame
    engine.Step();
    EXPECT_EQ(calls, (Calls{"a", "c", "d", "e"}));
    engine.Step();
    EXPECT_EQ(calls, (Calls{"a", "c", "d", "e", "b", "f"}));
}

TEST(Lifecycle, ChildrenKeepSiblingOrderAndMoveToEitherEnd) {
    Engine engine;
    auto p = engine.CreateObject("p");
    auto a = engine.CreateObject("a", p), b = engine.CreateObject("b", p), c = engine.CreateObject("c", p);
    auto names = [&] {
        std::string s;
        for (int i = 0; i < p->childCount(); ++i) s += p->child(i)->name();
        return s;
    };
    EXPECT_EQ(names(), "abc");
    c->SetAsFirstSibling();
    EXPECT_EQ(names(), "cab");
    c->SetAsLastSibling();
    a->SetAsLastSibling();
    EXPECT_EQ(names(), "bca");
    EXPECT_EQ(b->siblingIndex(), 0);
    b->setParent({});
    EXPECT_EQ(names(), "ca");
    EXPECT_EQ(engine.Find("b"), b);
    // Parenting an object under its own child is refused.
    p->setParent(a);
    EXPECT_FALSE(p->parent());
}

TEST(Lifecycle, SeveralSentToTheFrontAtOnceEndAsOneAtATime) {
    // Each case: the objects sent, by name, in turn; the same sends one by one give the expected
    // order. "x" lives under another parent, so that case goes one at a time.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ec", "ceabdfg"}, {"g", "gabcdef"}, {"gab", "bagcdef"}, {"abcdefg", "gfedcba"}, {"dx", "dabcefg"}};
    for (const auto& [sent, expected] : cases) {
        Engine engine;
        auto p = engine.CreateObject("p"), q = engine.CreateObject("q");
        for (char n : std::string("abcdefg")) engine.CreateObject(std::string(1, n), p);
        engine.CreateObject("x", q);
        std::vector<SceneObject*> objects;
        for (char n : sent) objects.push_back(engine.Find(std::string(1, n)).get());
        SceneObject::SetAsFirstSiblings(objects);
        std::string order;
        for (int i = 0; i < p->childCount(); ++i) order += p->child(i)->name();
        EXPECT_EQ(order, expected) << sent;
        EXPECT_EQ(q->child(0)->name(), "x");
    }
}

TEST(Lifecycle, FindsObjectsByNameTagAndComponentsByType) {
    Calls calls, other;  // outlive the engine, whose shutdown still reports
    Engine engine;
    auto a = engine.CreateObject("a");
    a->setTag("Player");
    auto hidden = engine.CreateObject("hidden");
    hidden->AddComponent<Journal>(&calls);
    hidden->SetActive(false);
    EXPECT_EQ(engine.Find("a"), a);
    EXPECT_FALSE(engine.Find("hidden"));
    EXPECT_EQ(engine.Find("hidden", true), hidden);
    EXPECT_EQ(engine.FindGameObjectsWithTag("Player").size(), 1u);
    EXPECT_EQ(engine.FindObjectOfType<Journal>(), nullptr);
    EXPECT_NE(engine.FindObjectOfType<Journal>(true), nullptr);
}

TEST(Lifecycle, TwoEnginesInOneProcessAreIndependent) {
    Engine one, two;
    one.CreateObject("shared-name");
    EXPECT_TRUE(one.Find("shared-name"));
    EXPECT_FALSE(two.Find("shared-name"));
    struct Counter { int n = 0; };
    one.Instance<Counter>().n = 5;
    EXPECT_EQ(two.Instance<Counter>().n, 0);
    EXPECT_EQ(one.Instance<Counter>().n, 5);
}

TEST(Lifecycle, UpdatesKeepCreationOrderWhenComponentsComeAndGo) {
    Calls calls;
    Engine engine;
    auto obj = engine.CreateObject("o");
    auto& a = obj->AddComponent<Journal>(&calls, "a");
    struct Plain : Component {};  // no Update of its own
    obj->AddComponent<Plain>();
    auto& b = obj->AddComponent<Journal>(&calls, "b");
    auto& c = obj->AddComponent<Journal>(&calls, "c");
    engine.Step();
    b.setEnabled(false);
    c.setEnabled(false);
    engine.Step();
    calls.clear();
    // Enabled again, b and c update in creation order; c, enabled by a's Update, in that frame.
    a.onUpdate = [&] { c.setEnabled(true); };
    b.setEnabled(true);
    engine.Step();
    EXPECT_EQ(calls, (Calls{"b.OnEnable", "a.Update", "c.OnEnable", "b.Update", "c.Update"}));
    // An object switched off and on keeps its place too.
    calls.clear();
    a.onUpdate = nullptr;
    obj->SetActive(false);
    engine.Step();
    obj->SetActive(true);
    calls.clear();
    engine.Step();
    EXPECT_EQ(calls, (Calls{"a.Update", "b.Update", "c.Update"}));
}

// An Update that turns itself off stays off (across disable and enable) until woken, then comes
// back in its place; switching off from outside skips the next visit; a woken component lets
// idle frames pass again once it is off.
TEST(Lifecycle, UpdatesSwitchedOffStayOffUntilSwitchedOnInTheirPlace) {
    struct Sleeper : Journal {
        using Journal::Journal;
        bool sleepNext = false;
        void on(bool v) { SetUpdating(v); }

    protected:
        void Update() override {
            Journal::Update();
            if (sleepNext) SetUpdating(false);
        }
    };
    Calls calls;
    Engine engine;
    auto obj = engine.CreateObject("o");
    auto& a = obj->AddComponent<Sleeper>(&calls, "a");
    auto& b = obj->AddComponent<Journal>(&calls, "b");
    engine.Step();
    a.sleepNext = true;
    engine.Step();
    calls.clear();
    a.setEnabled(false);
    a.setEnabled(true);
    engine.Step();
    EXPECT_EQ(calls, (Calls{"a.OnDisable", "a.OnEnable", "b.Update"}));
    calls.clear();
    a.sleepNext = false;
    b.onUpdate = [&] { a.on(true); };  // behind the current entry: from the next frame
    engine.Step();
    engine.Step();
    EXPECT_EQ(calls, (Calls{"b.Update", "a.Update", "b.Update"}));
    calls.clear();
    b.onUpdate = nullptr;
    a.on(false);
    engine.Step();
    EXPECT_EQ(calls, (Calls{"b.Update"}));

    // Nothing left to update: the frames until a due call can be passed over.
    engine.Destroy(b);  // the component only: a lives on the same object
    engine.Step();
    a.Invoke("later", 1.0, [] {});
    EXPECT_GT(engine.SkipIdleFrames(0.1, 10), 5u);
    a.on(true);
    EXPECT_EQ(engine.SkipIdleFrames(0.1, 10), 0u);
}

// A resting component is woken by a change of a watched object's own active state (not by a
// set to the same state, nor by another object), in the frame's order as SetUpdating is.
TEST(Lifecycle, WatchedObjectsWakeARestingComponentWhenTheirActiveStateChanges) {
    struct Sleeper : Journal {
        using Journal::Journal;

    protected:
        void Update() override {
            Journal::Update();
            SetUpdating(false);
        }
    };
    Calls calls;
    Engine engine;
    auto first = engine.CreateObject("first");
    auto& a = first->AddComponent<Journal>(&calls, "a");
    auto& s = engine.CreateObject("sleeper")->AddComponent<Sleeper>(&calls, "s");
    auto watched = engine.CreateObject("watched");
    auto other = engine.CreateObject("other");
    watched->wakeOnActiveChange(s);
    watched->wakeOnActiveChange(s);  // once is enough
    engine.Step();
    calls.clear();
    watched->SetActive(true);
    other->SetActive(false);
    engine.Step();
    EXPECT_EQ(calls, (Calls{"a.Update"}));
    calls.clear();
    a.onUpdate = [&] { watched->SetActive(false); };  // ahead of s: in this frame
    engine.Step();
    a.onUpdate = nullptr;
    engine.Step();
    watched->SetActive(true);
    engine.Step();
    EXPECT_EQ(calls, (Calls{"a.Update", "s.Update", "a.Update", "a.Update", "s.Update"}));
}

TEST(Lifecycle, GetComponentFollowsAddsAndDestroys) {
    Calls calls;
    Engine engine;
    auto obj = engine.CreateObject("o");
    struct Tagged {
        virtual ~Tagged() = default;
    };
    struct Marked : Component, Tagged {};
    EXPECT_EQ(obj->GetComponent<Journal>(), nullptr);
    auto& first = obj->AddComponent<Journal>(&calls, "first");
    EXPECT_EQ(obj->GetComponent<Journal>(), &first);
    EXPECT_EQ(obj->GetComponent<Tagged>(), nullptr);
    auto& marked = obj->AddComponent<Marked>();
    EXPECT_EQ(obj->GetComponent<Tagged>(), static_cast<Tagged*>(&marked));
    auto& second = obj->AddComponent<Journal>(&calls, "second");
    engine.Destroy(first);  // reads as gone at once, though freed at the end of the frame
    EXPECT_EQ(obj->GetComponent<Journal>(), &second);
    engine.Step();
    EXPECT_EQ(obj->GetComponent<Journal>(), &second);
    engine.Destroy(second);
    engine.Step();
    EXPECT_EQ(obj->GetComponent<Journal>(), nullptr);
    EXPECT_EQ(obj->GetComponent<Tagged>(), static_cast<Tagged*>(&marked));
}

// A handle to an interface finds the right component each time it is read (the cast is made
// once per component and type) and reads as none once its component is gone.
TEST(Lifecycle, HandlesToInterfacesCastEachComponentForItself) {
    struct Named {
        virtual ~Named() = default;
        virtual std::string name() const = 0;
    };
    struct Counted {
        virtual ~Counted() = default;
        virtual int count() const = 0;
    };
    struct Both : Component, Named, Counted {
        std::string name() const override { return "both"; }
        int count() const override { return 2; }
    };
    struct OnlyNamed : Component, Named {
        std::string name() const override { return "named"; }
    };
    Engine engine;
    auto obj = engine.CreateObject("o");
    auto& both = obj->AddComponent<Both>();
    auto& named = obj->AddComponent<OnlyNamed>();
    const Ref<Named> a = static_cast<Named*>(&both), b = static_cast<Named*>(&named);
    const Ref<Counted> c = static_cast<Counted*>(&both);
    for (int read = 0; read < 3; ++read) {
        SCOPED_TRACE(read);
        ASSERT_TRUE(a && b && c);
        EXPECT_EQ(a.get(), static_cast<Named*>(&both));
        EXPECT_EQ(a->name(), "both");
        EXPECT_EQ(b->name(), "named");
        EXPECT_EQ(c.get(), static_cast<Counted*>(&both));
        EXPECT_EQ(c->count(), 2);
    }
    engine.Destroy(both);
    engine.Step();
    EXPECT_FALSE(a);
    EXPECT_FALSE(c);
    EXPECT_EQ(b->name(), "named");
}

namespace {

// Asks for its lifetime from its own callbacks.
class LifetimeProbe : public Component {
public:
    std::weak_ptr<void>* inOnDestroy = nullptr;
    const LifetimeProbe* whose = this;  // the component whose lifetime OnDestroy asks for
    bool* endedWhenAsked = nullptr;

protected:
    void OnDestroy() override {
        if (inOnDestroy) *inOnDestroy = whose->lifetime();
        if (endedWhenAsked) *endedWhenAsked = inOnDestroy && inOnDestroy->expired();
    }
};

}  // namespace

// The lifetime is made when first asked for: whenever that is, it stays live while the component
// does and ends with it, and every copy handed out is the same one.
TEST(Lifecycle, LifetimeAskedAtAnyPointEndsWithTheComponent) {
    Engine engine;
    auto early = engine.CreateObject("early");
    auto& e = early->AddComponent<LifetimeProbe>();
    auto first = e.lifetime(), second = e.lifetime();
    EXPECT_FALSE(first.owner_before(second) || second.owner_before(first));  // one lifetime
    engine.Destroy(early);
    auto afterDestroyCall = e.lifetime();  // destroy requested, not done yet
    EXPECT_FALSE(afterDestroyCall.expired());
    engine.Step();
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(afterDestroyCall.expired());

    // Never asked before its destruction: the one asked for in OnDestroy ends right after it.
    auto late = engine.CreateObject("late");
    std::weak_ptr<void> askedInOnDestroy;
    Ref<LifetimeProbe> probe = &late->AddComponent<LifetimeProbe>();
    probe->inOnDestroy = &askedInOnDestroy;
    engine.Destroy(*probe);
    engine.Step();
    EXPECT_FALSE(probe);
    EXPECT_TRUE(askedInOnDestroy.expired());

    // A component's OnDestroy asking for the lifetime of one already gone gets an ended one
    // (an object's components go last added first).
    auto pair = engine.CreateObject("pair");
    auto& firstAdded = pair->AddComponent<LifetimeProbe>();
    firstAdded.whose = &pair->AddComponent<LifetimeProbe>();
    std::weak_ptr<void> ofTheGoneOne;
    firstAdded.inOnDestroy = &ofTheGoneOne;
    bool endedWhenAsked = false;
    firstAdded.endedWhenAsked = &endedWhenAsked;
    engine.Destroy(pair);
    engine.Step();
    EXPECT_TRUE(endedWhenAsked);
    EXPECT_TRUE(ofTheGoneOne.expired());
    EXPECT_TRUE(late);
    EXPECT_TRUE(late->components().empty());

    // The engine's shutdown ends the ones still alive.
    std::weak_ptr<void> atShutdown;
    {
        Engine shortLived;
        atShutdown = shortLived.CreateObject("o")->AddComponent<LifetimeProbe>().lifetime();
        EXPECT_FALSE(atShutdown.expired());
    }
    EXPECT_TRUE(atShutdown.expired());
}
