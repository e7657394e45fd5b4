// Output module: the console banner and the outcome report.
// Header-only so that the driver is the program's single unit of compilation.
#pragma once

#include <iostream>
#include <string>
#include <string_view>
#include <utility>

#include "platform/message_box.hpp"

// How an outcome is reported.
inline constexpr int msg_termin = 0;
inline constexpr int msg_box = 1;

inline constexpr std::string_view header_line = "[!] Write Lisense infomation!";
inline constexpr std::string_view frame_line = "========================================";
inline constexpr std::string_view series_line = "=     Quarnelby_Tossiver_Plunkwade     =";
inline constexpr std::string_view website_label = "=   My Website:";
inline constexpr std::string_view website = "www.quarnelby.example";
inline constexpr std::string_view qq_label = "=           My QQ: ";
inline constexpr std::string_view qq_number = "770077007";
inline constexpr std::string_view goal_line = "=  if output \"U R WINNER\" ,it succeeds =";
inline constexpr std::string_view start_line = "[!] Now Game begin.";

// The title line around the number, by its digit count (see pt_num).
inline constexpr std::string_view wide_left = "=            This is Vesk ";
// One space shorter than wide_left, as narrow_right is than wide_right, so each extra digit can
// take the place of one space.
inline constexpr std::string_view narrow_left = "=           This is Vesk ";
inline constexpr std::string_view wide_right = "            =";
inline constexpr std::string_view narrow_right = "           =";

inline constexpr std::size_t frame_width = frame_line.size();

// Longer values would push the closing "=" out of column 40.
static_assert(website.size() <= 24, "web address too long for its row");
// The label takes 19 columns, so 20 more end at column 39; the web address has 24 after its 15.
static_assert(qq_number.size() <= 20, "QQ number too long for its row");

// A contact row: label, value, spaces up to column 39, "=" in column 40.
inline std::string contact_row(std::string label, std::string value)
{
    std::string row = std::move(label);
    row += value;
    // The row must not be past 39 characters here: the subtraction is unsigned and would wrap to a
    // huge count. A 15-character label with a 21-character value gets 40 - 1 - 36 = 3 spaces.
    row.append(frame_width - 1 - row.size(), ' ');
    row += '=';
    return row;
}

// Divides once before the loop, so 0 still counts as one digit; 120 goes to 12, 1, 0 and gives 3.
// A minus sign is not counted.
inline int get_digit(int num)
{
    int digit = 1;
    num /= 10;
    while (num != 0) {
        ++digit;
        num /= 10;
    }
    return digit;
}

// Keeps the row 40 wide: 26 + 1 + 13, 26 + 2 + 12 or 25 + 3 + 12. A number of four or more digits
// matches no case and prints no row.
inline void pt_num(int num)
{
    const int digit = get_digit(num);
    if (digit == 1)
        std::cout << wide_left << num << wide_right << std::endl;
    if (digit == 2)
        std::cout << wide_left << num << narrow_right << std::endl;
    if (digit == 3)
        std::cout << narrow_left << num << narrow_right << std::endl;
}

inline void init(int num)
{
    std::cout << header_line << std::endl;
    std::cout << frame_line << std::endl;
    std::cout << series_line << std::endl;
    std::cout << contact_row(std::string{website_label}, std::string{website}) << std::endl;
    std::cout << contact_row(std::string{qq_label}, std::string{qq_number}) << std::endl;
    std::cout << frame_line << std::endl;
    pt_num(num);
    std::cout << goal_line << std::endl;
    std::cout << frame_line << std::endl;
    std::cout << start_line << std::endl;
}

// Both strings are taken by value, so the pointers handed to the box stay valid until it returns.
inline void message(std::string info, std::string cap)
{
    const char* infomation = info.c_str();
    const char* caption = cap.c_str();
    MessageBoxA(nullptr, infomation, caption, MB_OK);
}

// The console text has neither newline nor flush, so it may show only at a later flush or at
// normal exit. Any other mod reports nothing.
inline void success(int mod)
{
    if (mod == msg_termin)
        std::cout << "[#] U R WINNER";
    if (mod == msg_box)
        message("U R WINNER", "Success");
}
