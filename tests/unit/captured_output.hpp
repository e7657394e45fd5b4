// Captures what the output module writes to std::cout, and when it flushes.
#pragma once

#include <cstddef>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_message_box.hpp"

// Records the characters written and, for every flush, how many had been
// written by then.
class recording_buffer : public std::streambuf {
public:
    std::string text;
    std::vector<std::size_t> flushed_at;

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            text += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override
    {
        flushed_at.push_back(text.size());
        return 0;
    }
};

class captured_output : public ::testing::Test {
protected:
    recording_buffer out;

    void SetUp() override
    {
        box_calls().clear();
        original = std::cout.rdbuf(&out);
    }
    void TearDown() override { std::cout.rdbuf(original); }

private:
    std::streambuf* original = nullptr;
};
