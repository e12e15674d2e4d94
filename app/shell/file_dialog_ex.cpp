/*
 * Tracks the file type chosen in a file dialog. The constructor puts a callback into the request
 * that records the type's position and lets FileNameForType adapt the typed name; after OK,
 * DoModal sets the position again from the filter index.
 */
#include "app/shell/file_dialog_ex.h"

#include "app/shell/file_type_name.h"

CFileDialogEx::CFileDialogEx(bool open, const std::string& defaultExt, const std::string& fileName,
                             const std::string& filter)
    : FileDialog(open, defaultExt, fileName, filter) {
    request().on_type_change = [this](const std::string& typed, const std::string& typeText,
                                      std::string& shown) {
        return OnTypeChange(typed, typeText, shown);
    };
}

bool CFileDialogEx::OnTypeChange(const std::string& typed, const std::string& typeText,
                                 std::string& shown) {
    const auto types = platform::ParseFileFilter(request().filter);
    // Of equal display texts the last one wins; without a match the earlier position stays.
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].first == typeText)
            m_nSelectedType = static_cast<int>(i);
    return FileNameForType(typed, typeText, shown);
}

int CFileDialogEx::DoModal() {
    const int result = FileDialog::DoModal();
    // The filter index counts from 1, the stored position from 0: index 3 gives 2.
    if (result == platform::kIdOk)
        m_nSelectedType = filter_index() > 0 ? filter_index() - 1 : 0;
    return result;
}
