// Reads a JCAMP-DX file with jcampconverter and prints its pages as JSON: for each, the x units
// and the x and y values as the converter gives them (x in ppm for a spectrum in hertz with an
// observe frequency).
import { convert } from 'jcampconverter';
import { readFileSync } from 'node:fs';

const result = convert(readFileSync(process.argv[2], 'utf8'));
const entry = result.flatten[0];
const pages = entry.spectra.map((s) => ({
  dataType: entry.dataType,
  xUnits: s.xUnits,
  x: Array.from(s.data.x),
  y: Array.from(s.data.y),
}));
process.stdout.write(JSON.stringify(pages));
