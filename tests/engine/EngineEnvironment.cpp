// wxBase set up once for the engine tests, with the application vendor name
// that the engine hands to plug-ins as its product string.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

namespace {

class WxBaseEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(wxInitialize());
        ASSERT_NE(wxTheApp, nullptr);
        wxTheApp->SetVendorName("Quillfen tandor");
    }
    void TearDown() override { wxUninitialize(); }
};

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new WxBaseEnvironment);

}  // namespace
