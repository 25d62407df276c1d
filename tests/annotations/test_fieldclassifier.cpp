// The field tree's classification comes from the typed schema, installed before the tests run.
#include <gtest/gtest.h>

#include "annotations/annotation.h"
#include "annotations/formfield.h"
#include "pdf/document/page.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "schema/formclassify.h"

namespace {

const bool g_bClassifierInstalled = (CTX::InstallFormFieldClassification(), true);

TEST(FormFieldClassifier, SchemaAnswersForTheFieldTree) {
    ASSERT_TRUE(g_bClassifierInstalled);
    PDF::CObjectPtr pField(new PDF::CDictionaryObject());
    pField->AddEntry("T", PDF::CObjectPtr(new PDF::CStringObject("t", 1)));
    pField->AddEntry("FT", PDF::CObjectPtr(new PDF::CNameObject("Tx")));
    EXPECT_EQ(PDF::GetSchemaFieldType(pField.Get()), PDF::eSchemaTerminal);
    EXPECT_EQ(PDF::ClassifyField(pField.Get()), PDF::eFieldText);
    pField->AddEntry("FT", PDF::CObjectPtr(new PDF::CNameObject("Sig")));
    EXPECT_EQ(PDF::GetSchemaFieldType(pField.Get()), PDF::eSchemaSignatureField);
    EXPECT_EQ(PDF::ClassifyField(pField.Get()), PDF::eFieldOther);
}

}  // namespace
