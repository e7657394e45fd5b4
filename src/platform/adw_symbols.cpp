// Reads libadwaita's dynamic symbols with elfutils' libelf, opened with dlopen
// only when it is needed, like the toolkits, and let go again.
#include "adw_symbols.hpp"

#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <gelf.h>

#include "glib_library.hpp"
#include "scoped_fd.hpp"
#include "scoped_library.hpp"

namespace {

// libelf, typed from its header, F(prefix, name) as in the toolkits' lists.
#define VESK7_ELF_FUNCTIONS(F)                                                                     \
    F(elf_, version)                                                                               \
    F(elf_, begin)                                                                                 \
    F(elf_, end)                                                                                   \
    F(elf_, nextscn)                                                                               \
    F(elf_, getdata)                                                                               \
    F(elf_, strptr)                                                                                \
    F(gelf_, getshdr)                                                                              \
    F(gelf_, getsym)

struct elf_api {
#define VESK7_MEMBER(prefix, name) decltype(&prefix##name) name;
    VESK7_ELF_FUNCTIONS(VESK7_MEMBER)
#undef VESK7_MEMBER
};

struct scoped_elf {
    const elf_api& elf;
    Elf* file;
    ~scoped_elf()
    {
        if (file != nullptr)
            elf.end(file);
    }
};

// The folders the dynamic linker searches for a library this program opens,
// in its order. Its cache may also name a library in a folder of ld.so.conf's
// that is not among them (/usr/local/lib, say); such a libadwaita is not
// read here.
std::vector<std::string> search_folders()
{
    void* program = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size{};
    if (program == nullptr || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0)
        return {};
    std::vector<Dl_serinfo> buffer(size.dls_size / sizeof(Dl_serinfo) + 1);
    Dl_serinfo* info = buffer.data();
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, info) != 0 || dlinfo(program, RTLD_DI_SERINFO, info) != 0)
        return {};
    std::vector<std::string> folders;
    for (unsigned int i = 0; i < info->dls_cnt; ++i)
        folders.emplace_back(info->dls_serpath[i].dls_name);
    return folders;
}

in_library defines(const elf_api& elf, int fd, const char* symbol)
{
    const scoped_elf file{elf, elf.begin(fd, ELF_C_READ_MMAP, nullptr)};
    if (file.file == nullptr)
        return in_library::unknown;
    for (Elf_Scn* section = elf.nextscn(file.file, nullptr); section != nullptr;
         section = elf.nextscn(file.file, section)) {
        GElf_Shdr header{};
        if (elf.getshdr(section, &header) == nullptr || header.sh_type != SHT_DYNSYM)
            continue;
        Elf_Data* data = elf.getdata(section, nullptr);
        if (data == nullptr || header.sh_entsize == 0)
            return in_library::unknown;
        for (std::size_t i = 0; i < header.sh_size / header.sh_entsize; ++i) {
            GElf_Sym entry{};
            if (elf.getsym(data, static_cast<int>(i), &entry) == nullptr || entry.st_shndx == SHN_UNDEF)
                continue;
            const char* name = elf.strptr(file.file, header.sh_link, entry.st_name);
            if (name != nullptr && std::strcmp(name, symbol) == 0)
                return in_library::defined;
        }
        return in_library::missing;
    }
    return in_library::unknown;
}

} // namespace

in_library library_has(const char* library, const char* symbol)
{
    const scoped_library libelf{dlopen("libelf.so.1", RTLD_NOW | RTLD_LOCAL)};
    if (libelf.handle == nullptr)
        return in_library::unknown;
    elf_api elf{};
    bool all = true;
#define VESK7_RESOLVE(prefix, name) all = resolve(libelf.handle, elf.name, #prefix #name) && all;
    VESK7_ELF_FUNCTIONS(VESK7_RESOLVE)
#undef VESK7_RESOLVE
    if (!all || elf.version(EV_CURRENT) == EV_NONE)
        return in_library::unknown;
    // The first folder that has the file is where the dynamic linker takes it from.
    for (const std::string& folder : search_folders()) {
        const scoped_fd fd{open((folder + "/" + library).c_str(), O_RDONLY | O_CLOEXEC)};
        if (fd.fd >= 0)
            return defines(elf, fd.fd, symbol);
    }
    return in_library::unknown;
}
