/*
 * Checks event sources and listeners that each keep a list of the other side. Registering and
 * removing must change both lists together, since either side uses its list to sign off when it is
 * destroyed. The tests fire values, compare what each listener recorded, and inspect both lists,
 * also when listeners are removed in the middle of a notification.
 */
#include "base/event.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class CListener : public BSE::CEventListener<CListener> {
public:
    virtual void OnEvent(int value) { m_seen.push_back(value); }
    std::vector<int> m_seen;
};

class CSource : public BSE::CEventCaller<CListener> {
public:
    void Fire(int value) {
        // The callable is run for each registered listener and turns the generic notification into
        // a typed OnEvent call.
        NotifyListeners([value](CListener* l) { l->OnEvent(value); });
    }
};

// Both lists agree: a listener is in the source's list exactly when the source is in its list.
void ExpectInStep(const CSource& s, const CListener& l, bool registered) {
    bool inSource = false, inListener = false;
    for (int i = 0; i < s.GetListenerCount(); ++i)
        inSource |= s.GetListener(i) == &l;
    for (int i = 0; i < l.GetCallerCount(); ++i)
        inListener |= l.GetCaller(i) == &s;
    EXPECT_EQ(inSource, registered);
    EXPECT_EQ(inListener, registered);
}

TEST(Events, RegistrationKeepsBothListsInStepWithoutDuplicates) {
    CSource a, b;
    CListener x, y;
    a.AddListener(&x);
    // Neither a repeated listener nor null adds an entry, so the count stays at 2 and x hears each
    // event once.
    a.AddListener(&x);
    a.AddListener(&y);
    b.AddListener(&x);
    a.AddListener(nullptr);
    EXPECT_EQ(a.GetListenerCount(), 2);
    EXPECT_EQ(x.GetCallerCount(), 2);
    ExpectInStep(a, x, true);
    ExpectInStep(b, x, true);
    ExpectInStep(b, y, false);

    a.Fire(1);
    b.Fire(2);
    EXPECT_EQ(x.m_seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(y.m_seen, (std::vector<int>{1}));

    a.RemoveListener(&x);
    a.RemoveListener(&x);
    ExpectInStep(a, x, false);
    ExpectInStep(a, y, true);
    a.Fire(3);
    EXPECT_EQ(x.m_seen.size(), 2u);
    EXPECT_EQ(y.m_seen.back(), 3);
    EXPECT_EQ(a.GetListener(5), nullptr);
}

TEST(Events, EitherSideMayBeDestroyedFirst) {
    // Heap objects let the test choose which side is destroyed first.
    auto source = std::make_unique<CSource>();
    auto listener = std::make_unique<CListener>();
    CListener other;
    source->AddListener(listener.get());
    source->AddListener(&other);
    listener.reset(); // unregisters itself
    EXPECT_EQ(source->GetListenerCount(), 1);
    EXPECT_EQ(source->GetListener(0), &other);
    source->Fire(7);
    EXPECT_EQ(other.m_seen, (std::vector<int>{7}));

    // A listener with two sources loses only the entry of the one destroyed.
    CSource second;
    second.AddListener(&other);
    source.reset(); // removes its listeners
    EXPECT_EQ(other.GetCallerCount(), 1);
    EXPECT_EQ(other.GetCaller(0), &second);
}

// A listener that unregisters itself, or another one, while being told.
class CSelfRemover : public CListener {
public:
    CSource* m_pSource = nullptr;
    CListener* m_pVictim = nullptr;
    void OnEvent(int value) override {
        CListener::OnEvent(value);
        // This changes the source's list while the source is still walking through it.
        m_pSource->RemoveListener(this);
        if (m_pVictim)
            m_pSource->RemoveListener(m_pVictim);
    }
};

TEST(Events, ListenersRemovedDuringNotificationAreSkipped) {
    CSource s;
    CSelfRemover first;
    CListener second, third;
    first.m_pSource = &s;
    // The victim comes next in the list, so it must be skipped although it was registered when the
    // event was fired. The third listener must still be reached, even though two entries before it
    // have gone.
    first.m_pVictim = &second;
    s.AddListener(&first);
    s.AddListener(&second);
    s.AddListener(&third);
    s.Fire(1);
    EXPECT_EQ(first.m_seen.size(), 1u);
    EXPECT_TRUE(second.m_seen.empty());
    EXPECT_EQ(third.m_seen.size(), 1u);
    EXPECT_EQ(s.GetListenerCount(), 1);
    ExpectInStep(s, first, false);
    ExpectInStep(s, second, false);
}

} // namespace
