// TEMPORARY reference dump for the byte-identity check; removed before handing back.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "compiler/ppg_compiler.h"

namespace znmr {

void dumpForReference(const TnmrPPG& p);
// Does nothing unless ZNMR_DUMP_DIR is set in the environment. Otherwise it puts the program lines
// into one stream and the compile result into another, and joins them with a "====" line as the
// text of one file. It only reads from p.
void dumpForReference(const TnmrPPG& p) {
    const char* dir = std::getenv("ZNMR_DUMP_DIR");
    if (dir == nullptr)
        return;
    std::ostringstream in, out;
    for (const auto& l : p.ppgLines)
        in << l << '\n';
    out << "compiled " << p.compiled << " erra " << p.erra << '\n';
    for (const auto* list : {&p.Messages, &p.Warnings, &p.info}) {
        out << "--list\n";
        for (const auto& l : *list)
            out << l << '\n';
    }
    for (int c = 0; c < p.NOFChannels(); ++c) {
        const auto k = static_cast<std::size_t>(c);
        // Channels are printed from 1 here, but from 0 in the variable lines below, so "CH1" and
        // "ch0" are the same channel.
        out << "CH" << c + 1 << ' ' << p.compiledPPG[k].size() << ' '
            << p.NOfLinesPerCommand[k].size() << ' ' << p.mnemonic[k].size() << ' '
            << p.sourceLines[k].size() << '\n';
        // The index runs over compiledPPG alone, so the other three lists must be at least as long
        // for that channel.
        for (std::size_t i = 0; i < p.compiledPPG[k].size(); ++i)
            out << p.compiledPPG[k][i] << " | " << p.NOfLinesPerCommand[k][i] << " | "
                << p.mnemonic[k][i] << " | " << p.sourceLines[k][i] << '\n';
    }
    for (const auto& v : p.Variables.Variable) {
        out << "var " << v.Name << ' ' << v.Value << ' ' << v.Numeric << ' ' << v.Caption << '\n';
        for (int k = 0; k < p.NOFChannels(); ++k) {
            out << " ch" << k;
            for (int m = 0; m < v.Count(k); ++m)
                out << ' ' << v.whereIs(k, m) << '/' << v.gateIndex(k, m) << '/'
                    << v.psAD9858(k, m);
            out << '\n';
        }
    }
    for (const auto& a : p.asyncPPGList.asyncPPG) {
        out << "async " << a.name << ' ' << a.address;
        for (int k = 0; k < a.Count(); ++k)
            out << ' ' << a.whereIs(k);
        out << '\n';
    }
    for (const auto& s : p.shapedPulseArray.Shape)
        out << "shape " << s.Name() << ' ' << s.address << ' ' << s.updateCount << '\n';
    std::string text = in.str() + "====\n" + out.str();
    // The program's folder becomes a fixed mark, so dumps made from different folders can be
    // compared. An empty path must be skipped, because find would match it at once, again and
    // again.
    if (!p.ppgFilePath.empty())
        for (std::size_t at = text.find(p.ppgFilePath); at != std::string::npos;
             at = text.find(p.ppgFilePath, at))
            text.replace(at, p.ppgFilePath.size(), "<DIR>/");
    // The first hash covers the program lines only and the second the whole text. The same program
    // with a changed result therefore keeps the first half of its file name and gets a new second
    // half.
    const std::size_t h1 = std::hash<std::string>{}(in.str());
    const std::size_t h2 = std::hash<std::string>{}(text);
    std::ofstream(std::string(dir) + "/" + std::to_string(h1) + "-" + std::to_string(h2) + ".txt")
        << text;
}

} // namespace znmr
