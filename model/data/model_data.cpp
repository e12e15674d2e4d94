/*
 * Sets up and tears down the private working folders of an open model, and answers small path,
 * camera, image and TIN questions about it. The constructor copies the settings first, because
 * building the temporary tree reads its parent folder from them. The tree's base path is the
 * shared state: the sub-folder paths are built from it, and an empty base means that no tree
 * exists. The destructor empties the main lists, then removes the tree and the last backup folder.
 */
#include "model/data/model_data.h"

#include <cstdio>
#include <ctime>

#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

namespace {

// Two models made within the same second get the folder name with "_2", "_3", ...: the
// folder is claimed by making it, which fails when another model holds it.
std::string ClaimTimeFolder(const std::string& parent) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // Month, day, hour, minute and second, two digits each: 3 April, 09:05:07 gives "0403090507".
    // The year is not part of it, so a folder left from an earlier year can hold the same name
    // too.
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d", local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    // Any failure to make the folder counts as a name already taken, so an unwritable parent runs
    // through all 999 names before the empty result.
    for (int n = 1; n < 1000; ++n) {
        std::string name = stamp;
        if (n > 1)
            name += "_" + std::to_string(n);
        const std::string folder = parent + name + "/";
        if (platform::CreateDirectory(folder))
            return folder;
    }
    return {};
}

}  // namespace

CModelData::CModelData(const CModelSettings& settings) : m_settings(settings) {
    m_unit = settings.unit;
    m_zenithType = 0;
    m_layers.clear();
    m_stations.Reset();
    m_lastVertex.Clear();
    m_lastVertexValid = 0;
    MakeTempTree();
    m_undoOff = settings.undoOff;
    m_undoLimit = settings.undoLimit;
    BuildHeightColourTable();
    // No undo scratch file to delete: the temporary folder was made new just now.
}

CModelData::~CModelData() {
    m_cameras.clear();
    m_sectionPolylines.clear();
    m_elevationTexts.clear();
    m_layers.clear();
    m_points.clear();
    m_polylines.clear();
    // The undo scratch files lie in the temporary tree and go with it.
    DeleteTempTree();
    if (!m_backupFolder.empty() && platform::IsDirectory(m_backupFolder))
        platform::DeleteFolderTree(m_backupFolder);
    m_backupFolder.clear();
}

// Each early return leaves the base and all sub-folder paths empty, and the constructor carries on
// without a tree. With the setting "/data/t" the base becomes "/data/t/0403090507/".
void CModelData::MakeTempTree() {
    std::string parent = m_settings.tempFolder;
    if (parent.empty()) {
        const std::string system = platform::GetTempPath();
        if (!system.empty())
            parent = system + "kestra/";
    }
    if (!parent.empty() && parent.back() != '/')
        parent += '/';
    if (parent.empty() || !platform::CreateDirectories(parent))
        return;
    m_tempBase = ClaimTimeFolder(parent);
    if (m_tempBase.empty())
        return;
    m_textureTempFolder = m_tempBase + "texture_tmp/";
    m_pointCloudTempFolder = m_tempBase + "pointcloud_tmp/";
    m_pointTempFolder = m_tempBase + "point_tmp/";
    m_polylineLayerTempFolder = m_tempBase + "pline_layer_tmp/";
    m_elevationTempFolder = m_tempBase + "height_tmp/";
    m_tinTempFolder = m_tempBase + "tin_tmp/";
    m_orientationTempFolder = m_tempBase + "orientation_tmp/";
    m_orthoTempFolder = m_tempBase + "ortho_tmp/";
    // A folder that cannot be made shows later, when a snapshot cannot be written there. The
    // undo histories' folders are made by the histories when their first step is stored.
    for (const std::string* folder :
         {&m_textureTempFolder, &m_pointCloudTempFolder, &m_orthoTempFolder})
        platform::CreateDirectory(*folder);
    m_tempNameStem = SplitPath(platform::GetTempFileName(m_tempBase, "QX", 1), 1);
}

std::string CModelData::ModelFilePath(const std::string& extension) const {
    // Joined without a separator, so the folder must end in '/': "/jobs/a/", "a" and ".swm" give
    // "/jobs/a/a.swm".
    return m_modelFolder + m_modelName + extension;
}

int CModelData::MakeRelativeToModelFolder(const std::string& path, std::string& out) const {
    return StripPrefix(path, out, m_modelFolder);
}

int CModelData::MakeAbsoluteInModelFolder(const std::string& path, std::string& out) const {
    return MakeAbsolutePath(path, out, m_modelFolder);
}

void CModelData::DeleteTempTree() {
    // The base is empty when no tree could be claimed, and then there is nothing to delete.
    if (!m_tempBase.empty())
        platform::DeleteFolderTree(m_tempBase);
}

void CModelData::DeleteLastBackup() {
    if (!m_backupFolder.empty() && platform::IsDirectory(m_backupFolder)) {
        platform::DeleteFolderTree(m_backupFolder);
        // Forgotten once deleted, so that the destructor does not try the same folder again.
        m_backupFolder.clear();
    }
}

// The comparison is exact, and the first of several cameras with equal names wins.
int CModelData::FindCamera(const std::string& name) const {
    for (size_t i = 0; i < m_cameras.size(); ++i)
        if (m_cameras[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// Searches camera by camera and stops at the first match. Both indices are written only on
// success; otherwise the caller's values stay as they were.
bool CModelData::FindImage(const std::string& imageName, int& cameraIndex, int& imageIndex) const {
    for (size_t c = 0; c < m_cameras.size(); ++c)
        for (size_t i = 0; i < m_cameras[c].strings.size(); ++i)
            if (platform::EqualsNoCase(m_cameras[c].strings[i], imageName)) {
                cameraIndex = static_cast<int>(c);
                imageIndex = static_cast<int>(i);
                return true;
            }
    return false;
}

int CModelData::SetAllTinsChangeState4() {
    // Entries are dereferenced without a check, so the list must hold no null pointer.
    for (auto& tin : m_tins)
        tin->stateCode = 4;
    return static_cast<int>(m_tins.size());
}

int CModelData::SetAllTinsChangeState2() {
    for (auto& tin : m_tins)
        tin->stateCode = 2;
    return static_cast<int>(m_tins.size());
}
