#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/engine/engine.h"

using namespace ludo;

namespace {

using Calls = std::vector<std::string>;

class Listening : public Component {};

}  // namespace

TEST(Signal, ListenersRunInOrderAndChangesDuringADispatchFollowTheRules) {
    Signal<int> signal;
    Calls calls;
    Connection second, added;
    signal.add([&](int v) {
        calls.push_back("first" + std::to_string(v));
        second.disconnect();  // removed during the dispatch: not called, not even this time
        if (!added.connected()) added = signal.add([&](int w) { calls.push_back("added" + std::to_string(w)); });
    });
    second = signal.add([&](int v) { calls.push_back("second" + std::to_string(v)); });
    signal.add([&](int v) { calls.push_back("third" + std::to_string(v)); });
    signal.invoke(1);
    EXPECT_EQ(calls, (Calls{"first1", "third1"})) << "added during the dispatch: from the next one";
    calls.clear();
    signal.invoke(2);
    EXPECT_EQ(calls, (Calls{"first2", "third2", "added2"}));
    EXPECT_EQ(signal.size(), 3u);
}

TEST(Signal, ScopedConnectionsEndWithTheirScopeAndMayOutliveTheirList) {
    int calls = 0;
    ScopedConnection outlives;
    {
        Signal<> signal;
        {
            ScopedConnection scoped = signal.add([&] { ++calls; });
            signal.invoke();
            EXPECT_TRUE(scoped.connected());
        }
        signal.invoke();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(signal.empty());

        ScopedConnection moved = signal.add([&] { ++calls; });
        outlives = std::move(moved);
        EXPECT_FALSE(moved.connected());
        signal.invoke();
        EXPECT_EQ(calls, 2);
        Connection kept = outlives.release();  // given up without ending
        EXPECT_FALSE(outlives.connected());
        signal.invoke();
        EXPECT_EQ(calls, 3);
        outlives = kept;
    }
    EXPECT_FALSE(outlives.connected());
    outlives.reset();  // its list is gone: nothing happens
}

TEST(Signal, AListenerThatEndsItselfRunsToItsEndAndTheListMayGoMidDispatch) {
    // The closure owns state that would be freed if ending the connection destroyed it at once.
    auto signal = std::make_unique<Signal<>>();
    Connection self;
    std::string seen;
    auto text = std::make_shared<std::string>("still here");
    self = signal->add([&, text] {
        self.disconnect();
        seen = *text;  // ASan reports a use after free if the closure went with the connection
    });
    text.reset();
    signal->invoke();
    EXPECT_EQ(seen, "still here");
    EXPECT_TRUE(signal->empty());

    int later = 0;
    signal->add([&] { signal.reset(); });
    signal->add([&] { ++later; });
    signal->invoke();
    EXPECT_EQ(later, 0) << "a list that is gone calls nothing more";
}

TEST(Signal, AComponentsKeptConnectionsEndWhenItIsDestroyed) {
    Engine engine;
    Signal<> signal;
    int calls = 0;
    auto object = engine.CreateObject("listener");
    auto& listening = object->AddComponent<Listening>();
    listening.keepConnection(signal.add([&] { ++calls; }));
    signal.invoke();
    engine.Destroy(object);
    signal.invoke();  // destroy is deferred to the end of the frame
    EXPECT_EQ(calls, 2);
    engine.Step();
    signal.invoke();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(signal.empty());
}
