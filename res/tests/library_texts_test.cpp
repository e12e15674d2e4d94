// The English texts libraries list beside their numbers are the texts of the programs'
// string tables: a table and its library never drift apart, and no number of a library's
// is taken by another text.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "instrument/scanner/scanner_texts.h"
#include "instrument/ui/instrument_texts.h"
#include "platform/base/error_texts.h"
#include "platform/base/text_file.h"
#include "platform/ui/data_exchange_texts.h"
#include "platform/ui/framework_strings.h"
#include "platform/ui/resources.h"
#include "res/resources.h"

namespace {

struct LibraryTable {
    const char* name;
    std::span<const platform::StringEntry> entries;
    bool lensfit;  // also shown by Lensfit
};

TEST(LibraryTexts, EachLibraryTextIsTheProgramsTextOfItsNumber) {
    const LibraryTable tables[] = {
        {"framework texts", platform::kFrameworkTexts, true},
        {"code page texts", platform::kCodePageTexts, true},
        {"data exchange texts", platform::kDataExchangeTexts, true},
        {"platform error texts", platform::kErrorTexts, true},
        {"platform file causes", platform::kFileCauseTexts, true},
        {"platform archive causes", platform::kArchiveCauseTexts, true},
        {"laser scanner", scanner_text::kTexts, false},
        {"imaging station", instrument_text::kTexts, false},
    };
    platform::ResourceSet sceneweaver, lensfit;
    platform::ParseResources(res::SceneWeaver(), "sceneweaver", sceneweaver);
    platform::ParseResources(res::Lensfit(), "lensfit", lensfit);
    for (const LibraryTable& table : tables) {
        SCOPED_TRACE(table.name);
        for (const platform::StringEntry& e : table.entries) {
            for (const platform::ResourceSet* set :
                 {&sceneweaver, table.lensfit ? &lensfit : nullptr}) {
                if (!set)
                    continue;
                const auto it = set->strings.find(e.id);
                ASSERT_NE(it, set->strings.end()) << e.id << " \"" << e.text << "\"";
                EXPECT_EQ(it->second, e.text) << e.id;
            }
        }
    }
}

}  // namespace
