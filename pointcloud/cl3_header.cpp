#include "pointcloud/cl3_header.h"

#include <cstdio>
#include <cstring>

#include "pointcloud/point_record.h"

namespace {

// Copies text into a fixed field: NUL-padded when shorter, cut when longer.
template <std::size_t N>
void PutText(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(N, std::strlen(text)));
}

}  // namespace

CL3_HEADER::CL3_HEADER() {
    InitV04();
    InitV07();
}

void CL3_HEADER::InitV04() {
    PutText(version, "CL3_0.4");
    PutText(model, "VSR2000");
    std::memcpy(version1, "1.00", 4);
    std::memcpy(version2, "1.00", 4);
    PutText(serial, "000001");
    StampDateTime();
    std::memset(params, 0, sizeof params);
    block_count = 0;
}

void CL3_HEADER::InitV07() {
    InitV04();
    PutText(version, kCl3Version);
    color = 1;
}

void CL3_HEADER::StampDateTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    StampDateTime(local);
}

void CL3_HEADER::StampDateTime(const std::tm& local) {
    // Room for any int; the fields keep the first digits, without a terminator.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    std::memcpy(date, buffer, sizeof date);
    std::snprintf(buffer, sizeof buffer, "%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
    std::memcpy(time, buffer, sizeof time);
}

std::string CL3_HEADER::GetVersion() const {
    return std::string(version, strnlen(version, sizeof version));
}

void CL3_HEADER::SetVersion(const std::string& text) {
    PutText(version, text.c_str());
}

std::size_t CL3_HEADER::RecordSize() const {
    return color ? kPtCldRecordSizeColor : kPtCldRecordSizeNoColor;
}

std::array<unsigned char, CL3_HEADER::kSize> CL3_HEADER::Encode() const {
    std::array<unsigned char, kSize> out{};
    unsigned char* p = out.data();
    std::memcpy(p + 0, version, 32);
    std::memcpy(p + 32, model, 12);
    std::memcpy(p + 44, version1, 4);
    std::memcpy(p + 48, version2, 4);
    std::memcpy(p + 52, serial, 12);
    std::memcpy(p + 64, date, 8);
    std::memcpy(p + 72, time, 6);
    std::memcpy(p + 78, params, 32);
    std::memcpy(p + 110, &block_count, 4);
    p[114] = color;
    return out;
}

void CL3_HEADER::Decode(const unsigned char* p) {
    std::memcpy(version, p + 0, 32);
    std::memcpy(model, p + 32, 12);
    std::memcpy(version1, p + 44, 4);
    std::memcpy(version2, p + 48, 4);
    std::memcpy(serial, p + 52, 12);
    std::memcpy(date, p + 64, 8);
    std::memcpy(time, p + 72, 6);
    std::memcpy(params, p + 78, 32);
    std::memcpy(&block_count, p + 110, 4);
    color = p[114];
}
