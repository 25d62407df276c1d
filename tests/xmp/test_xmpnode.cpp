// The XMP data model: nodes and their factory, structures, arrays, qualifiers, the
// standard namespaces, the history entry, the paths of reports, ownership, and copying.
#include <gtest/gtest.h>

#include <string>

#include "packet_test_util.h"
#include "xmp/xmpcopier.h"
#include "xmp/xmpnode.h"

using namespace xmp_test;
using namespace XMP;

namespace {

// Builds small trees below a CMeta and checks how nodes are created, stored, moved, removed,
// reported and copied. The root makes the nodes, interns namespaces in its URI pool and passes
// reports on to the collector, so most checks compare pointers, texts or findings. Tests that need
// a tree to end before its nodes, or a second pool, are written without the fixture and control
// the lifetimes themselves. The collector is declared before the root so that it is destroyed
// after it.
class CXmpTree : public ::testing::Test {
protected:
    CCollector collector;
    BSE::CObjectPtr<CMeta> meta{new CMeta(nullptr, nullptr, &collector)};
    // Interning the same text twice gives the same pointer, so the tests can compare namespaces by
    // address.
    XML::CUri* Ns(const char16_t* text) { return meta->GetUriPool()->Intern(U(text)); }
    XML::CUri* Dc() { return meta->GetStandardNamespace(CMeta::eNsDublinCore); }
};

TEST_F(CXmpTree, LiteralFactory) {
    // The array holds a reference to each literal, which keeps them alive for the checks after the
    // loop.
    struct {
        BSE::CObjectPtr<CLiteral> literal;
        const char* text;
    } cases[] = {
        {meta->CreateBooleanLiteral(true), "True"},      {meta->CreateBooleanLiteral(false), "False"},
        {meta->CreateIntegerLiteral(-5), "-5"},          {meta->CreateRealLiteral(0.5), "0.5"},
        {meta->CreateRealLiteral(1e300), "1e+300"},      {meta->CreateLiteral(nullptr), ""},
        {meta->CreateLiteral(U(u"v"), U(u"de")), "v"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.literal);
        EXPECT_EQ(Utf8(c.literal->GetValue()), c.text);
        EXPECT_TRUE(c.literal->IsValid());
    }
    EXPECT_FALSE(cases[0].literal->HasLanguage());
    EXPECT_EQ(Utf8(cases[6].literal->GetLanguage()), "de");
    BSE::CDate date;
    date.Set(2024, 1, 31, 23, 59, 59, 123, 60);
    BSE::CObjectPtr<CLiteral> d = meta->CreateDateLiteral(date);
    // Only the first 19 characters are compared, up to the seconds, so the test does not fix how
    // the fraction and the offset are written.
    EXPECT_EQ(Utf8(d->GetValue()).rfind("2024-01-31T23:59:59", 0), 0u) << Utf8(d->GetValue());
    BSE::CDate back;
    EXPECT_TRUE(d->GetDateValue(back));
    EXPECT_EQ(back.GetYear(), 2024);
    // The offset is read back from the literal's text, so it must have been written there and
    // parsed again.
    EXPECT_EQ(back.GetOffset(), 60);
    EXPECT_EQ(Utf8(meta->CreateLiteral(U(u"urn:x"))->GetUriValue()->GetText()), "urn:x");
    // The URI of a literal comes from the pool of its tree, so it is the very object that
    // interning the text returns.
    EXPECT_EQ(meta->CreateLiteral(U(u"urn:x"))->GetUriValue(), Ns(u"urn:x"));
    BSE::CObjectPtr<CBag> bag = meta->CreateBag();
    // An array has no text of its own: the value is null, and asking for a date fails without an
    // error.
    EXPECT_EQ(bag->GetValue(), nullptr);
    EXPECT_FALSE(bag->GetDateValue(back));
}

TEST_F(CXmpTree, StandardNamespacesAndPrefixes) {
    XML::CUri* bj = meta->GetStandardNamespace(CMeta::eNsJobTicket);
    ASSERT_NE(bj, nullptr);
    std::string text = Utf8(bj->GetText());
    EXPECT_EQ(text.substr(text.size() - 4), "/bj/");
    EXPECT_EQ(meta->GetStandardNamespace(2), bj);
    // Indexes on either side of the table, 18 and -1, give null.
    EXPECT_EQ(meta->GetStandardNamespace(18), nullptr);
    EXPECT_EQ(meta->GetStandardNamespace(-1), nullptr);
    EXPECT_EQ(Utf8(meta->GetStandardNamespace(CMeta::eNsPdfAId)->GetText()), "http://www.aiim.org/pdfa/ns/id/");
    // A standard namespace has no prefix until one is set, and a second SetPrefix replaces the
    // first.
    EXPECT_EQ(meta->GetPrefix(bj), nullptr);
    meta->SetPrefix(bj, U(u"a"));
    meta->SetPrefix(bj, U(u"xmpBJ"));
    EXPECT_EQ(Utf8(meta->GetPrefix(bj)), "xmpBJ");
    EXPECT_EQ(Utf8(meta->GetAbout()->GetText()), "");
    meta->SetAbout(Ns(u"urn:doc"));
    EXPECT_EQ(Utf8(meta->GetAbout()->GetText()), "urn:doc");
    // Setting null does not make GetAbout return null: there is still a URI object, with the same
    // text as before the first SetAbout.
    meta->SetAbout(nullptr);
    EXPECT_EQ(Utf8(meta->GetAbout()->GetText()), "");
}

TEST_F(CXmpTree, StructuresKeepOrderAndCommonNamespace) {
    XML::CUri* a = Ns(u"http://a/");
    XML::CUri* b = Ns(u"http://b/");
    BSE::CObjectPtr<CStructure> s = meta->CreateStructure();
    s->SetLiteral(a, U(u"x"), U(u"1"));
    s->SetLiteral(a, U(u"y"), U(u"2"));
    EXPECT_EQ(s->GetNamespace(), a);
    // This reference keeps the old value alive, so the pointer comparison below cannot be misled
    // by a reused address, and a count of 1 proves that the structure has let go of it.
    BSE::CObjectPtr<CLiteral> old(s->GetProperty(a, U(u"x"))->AsLiteral());
    s->SetLiteral(a, U(u"x"), U(u"3"));
    EXPECT_NE(s->GetProperty(a, U(u"x")), old.Get());
    EXPECT_EQ(old->GetRefCount(), 1) << "the replaced value was released";
    EXPECT_EQ(Utf8(s->GetPropertyName(s->GetFirstPosition())), "x") << "a replacement keeps its place";
    s->SetLiteral(b, U(u"z"), U(u"4"));
    // With fields in both a and b there is no common namespace to return.
    EXPECT_EQ(s->GetNamespace(), nullptr);
    EXPECT_EQ(s->GetProperty(a, U(u"never")), nullptr);
    // A namespace of another pool finds the same property.
    BSE::CObjectPtr<XML::CUriPool> other(new XML::CUriPool());
    // The two pools give different objects for the same text, so the lookup cannot rest on
    // addresses alone.
    EXPECT_EQ(s->GetProperty(other->Intern(U(u"http://a/")), U(u"y")), s->GetProperty(a, U(u"y")));
    // Moving every field into one namespace.
    s->SetNamespace(a);
    EXPECT_EQ(s->GetNamespace(), a);
    std::string order;
    for (int p = s->GetFirstPosition(); p < s->GetEndPosition(); p = s->GetNextPosition(p)) {
        EXPECT_EQ(s->GetPropertyNamespace(p), a);
        order += Utf8(s->GetPropertyName(p));
    }
    EXPECT_EQ(order, "xyz");
    EXPECT_EQ(Utf8(s->GetProperty(a, U(u"z"))->GetValue()), "4");
    CNode* y = s->GetProperty(a, U(u"y"));
    EXPECT_EQ(s->FindProperty(y), s->GetNextPosition(s->GetFirstPosition()));
    // The removed node is handed to the caller. Holding it here keeps the raw pointer y valid for
    // the search that follows, which returns -1 for a node no longer stored.
    BSE::CObjectPtr<CNode> removed = s->RemoveProperty(a, U(u"y"));
    EXPECT_EQ(removed.Get(), y);
    EXPECT_EQ(s->FindProperty(y), -1);
    EXPECT_EQ(s->GetPropertyCount(), 2);
    EXPECT_FALSE(s->RemoveProperty(a, U(u"y")));
}

TEST_F(CXmpTree, NamesThatCannotBeFormedAreRefused) {
    std::string local(300, 'n');
    // Null is the sign of refusal, and nothing may be stored under the 300-character name, not
    // even a part of it.
    EXPECT_EQ(meta->SetProperty(Dc(), W(local).GetData(), meta->CreateLiteral(U(u"v"))), nullptr);
    EXPECT_EQ(meta->GetProperty(Dc(), W(local).GetData()), nullptr);
    EXPECT_EQ(meta->GetPropertyCount(), 0);
    // A node of another tree is not stored.
    BSE::CObjectPtr<CMeta> other(new CMeta());
    // The literal belongs to the other root. Callers must create a node in the tree that is to
    // hold it.
    EXPECT_EQ(meta->SetProperty(Dc(), U(u"x"), other->CreateLiteral(U(u"v"))), nullptr);
}

TEST_F(CXmpTree, ArraysAndLanguages) {
    meta->SetLangAlt(Dc(), U(u"title"), U(u"default"));
    CArray* alt = meta->GetProperty(Dc(), U(u"title"))->AsArray();
    ASSERT_NE(alt, nullptr);
    EXPECT_EQ(alt->GetKind(), eKindAlt);
    // The second item differs from the first in case only, and the lookup below must still give
    // the first one's value.
    alt->Append(meta->CreateLiteral(U(u"X"), U(u"X-DEFAULT")));
    EXPECT_EQ(Utf8(alt->GetLanguageValue(U(u"x-default"))), "default");
    BSE::CObjectPtr<CAlt> caps = meta->CreateAlt();
    // An array with just the upper-case item settles the matter: were case ignored, this lookup
    // would find it.
    caps->Append(meta->CreateLiteral(U(u"X"), U(u"X-DEFAULT")));
    EXPECT_EQ(caps->FindLanguage(U(u"x-default")), nullptr) << "languages compare exactly";
    EXPECT_EQ(alt->GetLanguageValue(U(u"fr")), nullptr);
    meta->SetSeq(Dc(), U(u"creator"), U(u"a"));
    meta->SetBag(Dc(), U(u"subject"), U(u"b"));
    meta->SetAlt(Dc(), U(u"rights"), U(u"c"));
    EXPECT_EQ(meta->GetProperty(Dc(), U(u"creator"))->GetKind(), eKindSeq);
    EXPECT_EQ(meta->GetProperty(Dc(), U(u"subject"))->GetKind(), eKindBag);
    EXPECT_EQ(meta->GetProperty(Dc(), U(u"rights"))->GetKind(), eKindAlt);
    CArray* seq = meta->GetProperty(Dc(), U(u"creator"))->AsArray();
    // Growing keeps the first item and fills the rest with null.
    seq->SetSize(3);
    EXPECT_EQ(seq->GetCount(), 3);
    EXPECT_EQ(seq->GetAt(2), nullptr);
    EXPECT_TRUE(seq->SetAt(2, meta->CreateLiteral(U(u"c"))));
    // With three slots, 3 is one past the last index. SetAt refuses it and does not grow the
    // array.
    EXPECT_FALSE(seq->SetAt(3, meta->CreateLiteral(U(u"d"))));
    seq->SetSize(1);
    EXPECT_EQ(seq->GetCount(), 1);
    // RemoveAt returns the item and closes the gap, so the count drops to 0. Moving an item
    // elsewhere, tested further down, leaves an empty slot instead.
    BSE::CObjectPtr<CNode> first = seq->RemoveAt(0);
    EXPECT_EQ(Utf8(first->GetValue()), "a");
    EXPECT_EQ(seq->GetCount(), 0);
}

TEST_F(CXmpTree, Qualifiers) {
    BSE::CObjectPtr<CLiteral> l = meta->CreateLiteral(U(u"v"));
    XML::CUri* q = Ns(u"http://q/");
    EXPECT_FALSE(l->HasQualifiers());
    // First and end are both -1 for a node without qualifiers, so a loop from first to end runs
    // zero times.
    EXPECT_EQ(l->GetFirstQualifierPosition(), -1);
    EXPECT_EQ(l->GetEndQualifierPosition(), -1);
    EXPECT_EQ(l->GetQualifier(q, U(u"a")), nullptr);
    l->SetQualifier(q, U(u"a"), meta->CreateLiteral(U(u"1")));
    EXPECT_TRUE(l->HasQualifiers());
    EXPECT_EQ(Utf8(l->GetQualifier(q, U(u"a"))->GetValue()), "1");
    int p = l->GetFirstQualifierPosition();
    EXPECT_EQ(l->GetQualifierNamespaceAt(p), q);
    EXPECT_EQ(Utf8(l->GetQualifierNameAt(p)), "a");
    EXPECT_EQ(Utf8(l->GetQualifierKeyAt(p)->GetText()), "http://q/a");
    BSE::CObjectPtr<CNode> taken = l->RemoveQualifier(q, U(u"a"));
    ASSERT_TRUE(taken);
    EXPECT_FALSE(l->HasQualifiers());
    EXPECT_EQ(l->GetFirstQualifierPosition(), -1);
    // Taking away the last qualifier also drops the container, so the node looks as it did before
    // the first one was set.
    EXPECT_EQ(l->GetQualifiers(), nullptr);
}

TEST_F(CXmpTree, ReportsCarryTheirXmpPath) {
    XML::CUri* a = Ns(u"http://a/");
    XML::CUri* b = Ns(u"http://b/");
    XML::CUri* p = Ns(u"http://p/");
    meta->SetPrefix(Dc(), U(u"dc"));
    meta->SetPrefix(a, U(u"a"));
    meta->SetPrefix(b, U(u"b"));
    meta->SetPrefix(p, U(u"p"));
    meta->SetSeq(Dc(), U(u"creator"), U(u"first"));
    meta->SetBag(Dc(), U(u"subject"), U(u"one"));
    CArray* subject = meta->GetProperty(Dc(), U(u"subject"))->AsArray();
    subject->Append(meta->CreateLiteral(U(u"two")));
    subject->GetAt(1)->SetQualifier(p, U(u"q"), meta->CreateLiteral(U(u"qv")));
    BSE::CObjectPtr<CStructure> s = meta->CreateStructure();
    s->SetLiteral(a, U(u"x"), U(u"xv"));
    meta->SetProperty(b, U(u"p"), s);
    meta->SetLiteral(Ns(u"http://unprefixed/"), U(u"plain"), U(u"v"));
    // A path is made of the steps from the root to the node: properties by prefix and name, array
    // items as "*[i]" counted from zero, and qualifiers with "@" in front. A namespace without a
    // prefix leaves the bare name.
    struct {
        CNode* node;
        const char* path;
    } cases[] = {
        {meta->GetProperty(Dc(), U(u"creator"))->AsArray()->GetAt(0), "dc:creator/*[0]"},
        {subject->GetAt(1), "dc:subject/*[1]"},
        {subject->GetAt(1)->GetQualifier(p, U(u"q")), "dc:subject/*[1]/@p:q"},
        {s->GetProperty(a, U(u"x")), "b:p/a:x"},
        {meta->GetProperty(Ns(u"http://unprefixed/"), U(u"plain")), "plain"},
        {subject, "dc:subject"},
    };
    for (const auto& c : cases) {
        collector.Clear();
        ASSERT_NE(c.node, nullptr);
        BSE::ReportError(c.node, new BSE::CError(0x0A09CC02u));
        ASSERT_EQ(collector.m_findings.size(), 1u) << c.path;
        EXPECT_EQ(collector.m_findings[0].Prop("XmpPath"), c.path);
        // The finding that arrives outside the tree must no longer carry this property.
        EXPECT_FALSE(collector.m_findings[0].Has("ChildPtr"));
    }
    // A report on the root itself has no path.
    collector.Clear();
    BSE::ReportError(meta.Get(), new BSE::CError(0x0A09CC06u));
    ASSERT_EQ(collector.m_findings.size(), 1u);
    EXPECT_FALSE(collector.m_findings[0].Has("XmpPath"));
}

TEST_F(CXmpTree, History) {
    XML::CUri* mm = meta->GetStandardNamespace(CMeta::eNsMediaManagement);
    XML::CUri* evt = meta->GetStandardNamespace(CMeta::eNsResourceEvent);
    BSE::CDate date;
    // Given -1 and 0 as the last two values, the date is later expected without a fraction and
    // with "Z" as its zone.
    date.Set(2024, 5, 6, 7, 8, 9, -1, 0);
    EXPECT_TRUE(meta->UpdateHistory(1, false, U(u"agent"), date, U(u"converted"), nullptr));
    EXPECT_EQ(meta->GetPropertyCount(), 0) << "mode 1 without InstanceID and History changes nothing";
    // Unlike mode 1, mode 2 creates InstanceID and History where they are missing.
    EXPECT_TRUE(meta->UpdateHistory(2, false, U(u"agent"), date, U(u"converted"), U(u"to PDF/A")));
    std::string id = Utf8(meta->GetProperty(mm, U(u"InstanceID"))->GetValue());
    EXPECT_EQ(id.rfind("urn:uuid:", 0), 0u);
    // The prefix "urn:uuid:" has 9 characters, and a UUID in text form has 36: 32 hexadecimal
    // digits and 4 hyphens.
    EXPECT_EQ(id.size(), 9u + 36u);
    // The test sets neither prefix, so UpdateHistory must have registered both.
    EXPECT_EQ(Utf8(meta->GetPrefix(mm)), "xmpMM");
    EXPECT_EQ(Utf8(meta->GetPrefix(evt)), "stEvt");
    CArray* history = meta->GetProperty(mm, U(u"History"))->AsArray();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->GetKind(), eKindSeq);
    ASSERT_EQ(history->GetCount(), 1);
    CStructure* event = history->GetAt(0)->AsStructure();
    // Collecting the names by position checks the order of the fields as well as their presence.
    // Each name adds a space, hence the one at the end of the expected text.
    std::string fields;
    for (int p = event->GetFirstPosition(); p < event->GetEndPosition(); p = event->GetNextPosition(p))
        fields += Utf8(event->GetPropertyName(p)) + " ";
    EXPECT_EQ(fields, "action instanceID parameters softwareAgent when ");
    // The entry names the identifier that the same call gave to the document.
    EXPECT_EQ(Utf8(event->GetProperty(evt, U(u"instanceID"))->GetValue()), id);
    EXPECT_EQ(Utf8(event->GetProperty(evt, U(u"when"))->GetValue()), "2024-05-06T07:08:09Z");
    // With the keep-identifier flag: no new InstanceID, no instanceID field.
    EXPECT_TRUE(meta->UpdateHistory(1, true, nullptr, date, U(u"saved"), nullptr));
    EXPECT_EQ(Utf8(meta->GetProperty(mm, U(u"InstanceID"))->GetValue()), id);
    ASSERT_EQ(history->GetCount(), 2);
    EXPECT_EQ(history->GetAt(1)->AsStructure()->GetProperty(evt, U(u"instanceID")), nullptr);
    EXPECT_EQ(history->GetAt(1)->AsStructure()->GetProperty(evt, U(u"softwareAgent")), nullptr);
    // A History that is no array is replaced.
    meta->SetLiteral(mm, U(u"History"), U(u"junk"));
    EXPECT_TRUE(meta->UpdateHistory(2, true, nullptr, date, U(u"again"), nullptr));
    // The count starts again at 1, since the literal is replaced by a new array that holds this
    // entry alone.
    EXPECT_EQ(meta->GetProperty(mm, U(u"History"))->AsArray()->GetCount(), 1);
    EXPECT_TRUE(meta->UpdateHistory(7, false, nullptr, date, U(u"x"), nullptr));
    // After mode 0 neither InstanceID nor History is left. The call needs neither an agent nor an
    // action.
    EXPECT_TRUE(meta->UpdateHistory(0, false, nullptr, date, nullptr, nullptr));
    EXPECT_EQ(meta->GetProperty(mm, U(u"InstanceID")), nullptr);
    EXPECT_EQ(meta->GetProperty(mm, U(u"History")), nullptr);
}

TEST_F(CXmpTree, RemoveNamespace) {
    XML::CUri* x = Ns(u"http://x/");
    meta->SetLiteral(x, U(u"a"), U(u"1"));
    meta->SetLiteral(Dc(), U(u"b"), U(u"2"));
    // The namespace to be removed has a property on each side of the one that stays, so removal
    // must not lose its place in the middle.
    meta->SetLiteral(x, U(u"c"), U(u"3"));
    EXPECT_TRUE(meta->RemoveNamespace(x));
    EXPECT_EQ(meta->GetPropertyCount(), 1);
    EXPECT_NE(meta->GetProperty(Dc(), U(u"b")), nullptr);
}

TEST_F(CXmpTree, NodesMoveBetweenContainers) {
    BSE::CObjectPtr<CSeq> seq = meta->CreateSeq();
    BSE::CObjectPtr<CLiteral> l = meta->CreateLiteral(U(u"v"));
    seq->Append(l);
    // The literal is still in the sequence at this point. A node has one container at a time, so
    // the second store takes it out of the first.
    meta->SetProperty(Dc(), U(u"moved"), l);
    EXPECT_EQ(seq->GetAt(0), nullptr) << "storing elsewhere moves the node";
    EXPECT_EQ(meta->GetProperty(Dc(), U(u"moved")), l.Get());
    // A node cannot contain itself.
    BSE::CObjectPtr<CStructure> outer = meta->CreateStructure();
    BSE::CObjectPtr<CStructure> inner = meta->CreateStructure();
    outer->SetProperty(Dc(), U(u"inner"), inner);
    // This would close the loop outer, inner, outer. The ancestors of the target must be checked,
    // and not just the target itself as in the next line.
    EXPECT_EQ(inner->SetProperty(Dc(), U(u"outer"), outer), nullptr);
    EXPECT_EQ(outer->SetProperty(Dc(), U(u"self"), outer), nullptr);
}

TEST(XmpOwnership, NodesOutlivingTheirTreeAreDetached) {
    // Declared outside the block so that these references outlive the root. They cover a node
    // never stored, a property of the root, a structure, and a field inside that structure.
    BSE::CObjectPtr<CLiteral> loose, stored, deep;
    BSE::CObjectPtr<CStructure> structure;
    {
        // Declared before the root, so it still exists while the tree is being destroyed.
        CCollector c;
        BSE::CObjectPtr<CMeta> meta(new CMeta(nullptr, nullptr, &c));
        XML::CUri* dc = meta->GetStandardNamespace(CMeta::eNsDublinCore);
        loose = meta->CreateLiteral(U(u"loose"));
        meta->SetLiteral(dc, U(u"s"), U(u"stored"));
        stored = meta->GetProperty(dc, U(u"s"))->AsLiteral();
        structure = meta->CreateStructure();
        structure->SetLiteral(dc, U(u"d"), U(u"deep"));
        deep = structure->GetProperty(dc, U(u"d"))->AsLiteral();
        meta->SetProperty(dc, U(u"st"), structure);
        EXPECT_TRUE(loose->IsValid());
    }
    for (CNode* n : {static_cast<CNode*>(loose.Get()), static_cast<CNode*>(stored.Get()),
                     static_cast<CNode*>(structure.Get()), static_cast<CNode*>(deep.Get())}) {
        // Once the root is gone a node has no tree: it is invalid, creates no further nodes and
        // can still be reported on without an exception.
        EXPECT_FALSE(n->IsValid());
        EXPECT_EQ(n->GetMeta(), nullptr);
        EXPECT_FALSE(n->CreateLiteral(U(u"x")));
        EXPECT_NO_THROW(BSE::ReportError(n, new BSE::CError(0x0A09CC02u)));
    }
    // Being detached does not empty the nodes. A literal keeps its text and a structure keeps its
    // fields.
    EXPECT_EQ(Utf8(deep->GetValue()), "deep");
    EXPECT_EQ(structure->GetPropertyCount(), 1);
}

TEST(XmpOwnership, ARemovedNodeReportsToTheRoot) {
    CCollector c;
    BSE::CObjectPtr<CMeta> meta(new CMeta(nullptr, nullptr, &c));
    XML::CUri* dc = meta->GetStandardNamespace(CMeta::eNsDublinCore);
    meta->SetPrefix(dc, U(u"dc"));
    BSE::CObjectPtr<CStructure> s = meta->CreateStructure();
    s->SetLiteral(dc, U(u"x"), U(u"1"));
    meta->SetProperty(dc, U(u"s"), s);
    BSE::CObjectPtr<CNode> x = s->RemoveProperty(dc, U(u"x"));
    // Together with the removal in the next line this releases the structure, so the former parent
    // of x no longer exists when x reports. The report must still reach the collector through the
    // root, without a path.
    s = nullptr;
    meta->RemoveProperty(dc, U(u"s"));
    BSE::ReportError(x, new BSE::CError(0x0A09CC02u));
    ASSERT_EQ(c.m_findings.size(), 1u);
    EXPECT_FALSE(c.m_findings[0].Has("XmpPath"));
}

TEST(XmpCopier, CopiesGiveEqualTreesOverAnotherPool) {
    CCollector c;
    BSE::CObjectPtr<CMeta> meta(new CMeta(nullptr, nullptr, &c));
    // These pointers belong to the pool of the source, yet they also serve for lookups in the
    // copy, which uses another pool.
    XML::CUri* dc = meta->GetStandardNamespace(CMeta::eNsDublinCore);
    XML::CUri* q = meta->GetUriPool()->Intern(U(u"http://q/"));
    meta->SetPrefix(dc, U(u"dc"));
    meta->SetPrefix(q, U(u"q"));
    meta->SetAbout(meta->GetUriPool()->Intern(U(u"urn:about")));
    meta->SetLangAlt(dc, U(u"title"), U(u"T"));
    BSE::CObjectPtr<CLiteral> l = meta->CreateLiteral(U(u"v"), U(u"en"));
    l->SetQualifier(q, U(u"kind"), meta->CreateLiteral(U(u"k")));
    meta->SetProperty(dc, U(u"source"), l);
    BSE::CObjectPtr<CStructure> s = meta->CreateStructure();
    s->SetLiteral(q, U(u"f"), U(u"1"));
    // This qualifier sits on a structure and is expected to be missing from the copy, whereas the
    // one on the literal above must be there.
    s->SetQualifier(q, U(u"squal"), meta->CreateLiteral(U(u"lost")));
    meta->SetProperty(q, U(u"s"), s);
    BSE::CObjectPtr<XML::CUriPool> pool(new XML::CUriPool());
    CCopier copier;
    BSE::CObjectPtr<CMeta> copy = copier.Copy(meta, &c, pool);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetUriPool(), pool.Get());
    EXPECT_EQ(Utf8(copy->GetAbout()->GetText()), "urn:about");
    EXPECT_EQ(Utf8(copy->GetPrefix(dc)), "dc");
    XML::CUri* dc2 = pool->Intern(U(u"http://purl.org/dc/elements/1.1/"));
    CNode* source = copy->GetProperty(dc2, U(u"source"));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(Utf8(source->GetQualifier(q, U(u"kind"))->GetValue()), "k") << "qualifiers of literals are copied";
    EXPECT_FALSE(copy->GetProperty(q, U(u"s"))->HasQualifiers()) << "those of structures are not";
    // Equal apart from the structure's qualifier.
    s->RemoveQualifier(q, U(u"squal"));
    CCollector differences;
    // The findings of a comparison go out through the trees. Giving both the same new parent
    // gathers them in one place, where each can be printed as a failure.
    meta->SetParent(&differences);
    copy->SetParent(&differences);
    XMP::CCompare compare(pool);
    EXPECT_TRUE(compare.Compare(meta, copy));
    for (const auto& f : differences.m_findings)
        ADD_FAILURE() << std::hex << f.code << " " << f.Prop("XmpPath") << " " << f.Prop("name");
    // The collector for the differences is declared after both trees and so is destroyed before
    // them. The old parent is put back so that neither tree is left pointing to it.
    meta->SetParent(&c);
    copy->SetParent(&c);
    EXPECT_FALSE(copier.Copy(nullptr, &c));
}

} // namespace
