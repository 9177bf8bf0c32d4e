// The peer side of bench/run-chain-comparison, and the data both sides process.
//
//   node chain.mjs write DIR       writes DIR/chain.sm2p and DIR/chain.sm2d: 256 copies of one
//                                  synthetic 2048-point FID (below), as znmr reads them
//   node chain.mjs run DIR [RUNS]  reads DIR/chain.sm2d and runs the chain on every record with
//                                  nmr-processing's 1-D filters, RUNS times (3 unless given);
//                                  prints JSON: the median total and per-step times in ms
//
// The chain is the one znmr runs (grpdly, apod=lorentz:0.3, zerofill to 8192, fft, autophase,
// baseline=airpls) in the peer's terms: digitalFilter (the whole points of the group delay cut,
// the fraction taken out as a phase after the transform), an exponential window of 0.3 Hz,
// zeroFilling to 8192, fft, phaseCorrection with no angles (its automatic phase), and
// baselineCorrection with airPLS, each with its defaults. The peer processes one record at a
// time on the one thread JavaScript has.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { Filters1D } from 'nmr-processing';

export const records = 256;
export const points = 2048;
const dwUs = 200; // 5 kHz
const sf1 = 400;
export const groupDelay = 67.9852; // points, as a Bruker filter of DSPFVS 20
export const zeroFilled = 8192;

// A seeded generator, so that every run writes the same data.
function mulberry32(seed) {
  return () => {
    seed |= 0;
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Eight lines (Hz from the carrier, amplitude, T2 in s) seen through a filter that delays them
// by groupDelay points, a receiver phase of 40 degrees, and Gaussian noise of 0.2% of the
// tallest.
function syntheticFid() {
  const lines = [
    [1800, 1.0, 0.25], [1210, 0.6, 0.2], [1203, 0.6, 0.2], [300, 3.0, 0.3],
    [-150, 0.8, 0.15], [-700, 1.5, 0.2], [-712, 1.5, 0.2], [-1900, 0.4, 0.1],
  ];
  const random = mulberry32(21);
  const gauss = () => Math.sqrt(-2 * Math.log(1 - random())) * Math.cos(2 * Math.PI * random());
  const phase = (40 * Math.PI) / 180;
  const re = new Float64Array(points);
  const im = new Float64Array(points);
  for (let n = 0; n < points; n++) {
    const t = ((n - groupDelay) * dwUs) / 1e6;
    for (const [hz, amplitude, t2] of lines) {
      const a = amplitude * Math.exp(-Math.max(t, 0) / t2);
      const w = 2 * Math.PI * hz * t + phase;
      re[n] += a * Math.cos(w);
      im[n] += a * Math.sin(w);
    }
    re[n] += 0.006 * gauss();
    im[n] += 0.006 * gauss();
  }
  return { re, im };
}

function write(dir) {
  const { re, im } = syntheticFid();
  const bytes = Buffer.alloc(records * points * 8);
  for (let r = 0; r < records; r++)
    for (let n = 0; n < points; n++) {
      bytes.writeFloatLE(re[n], (r * points + n) * 8);
      bytes.writeFloatLE(im[n], (r * points + n) * 8 + 4);
    }
  writeFileSync(join(dir, 'chain.sm2d'), bytes);
  writeFileSync(join(dir, 'chain.sm2p'), `point=${points}\r\ndw=${dwUs}\r\nsf1=${sf1}\r\n`);
}

function readRecords(dir) {
  const bytes = readFileSync(join(dir, 'chain.sm2d'));
  const out = [];
  for (let r = 0; r < records; r++) {
    const re = new Float64Array(points);
    const im = new Float64Array(points);
    for (let n = 0; n < points; n++) {
      re[n] = bytes.readFloatLE((r * points + n) * 8);
      im[n] = bytes.readFloatLE((r * points + n) * 8 + 4);
    }
    out.push({ re, im });
  }
  return out;
}

function entryOf({ re, im }) {
  const x = new Float64Array(points);
  for (let n = 0; n < points; n++) x[n] = (n * dwUs) / 1e6;
  return {
    data: { x, re: new Float64Array(re), im: new Float64Array(im) },
    info: {
      isComplex: true,
      isFid: true,
      isFt: false,
      digitalFilter: groupDelay,
      baseFrequency: sf1,
      frequencyOffset: 0,
      spectralWidth: 1e6 / dwUs / sf1, // ppm
      reverse: false,
    },
    filters: [{ name: 'digitalFilter', enabled: true, value: { digitalFilterValue: groupDelay } }],
    peaks: { values: [] },
    integrals: { values: [] },
    ranges: { values: [] },
  };
}

const steps = [
  ['digitalFilter', { digitalFilterValue: groupDelay }],
  ['apodization', { exponential: { apply: true, options: { lineBroadening: 0.3 } } }],
  ['zeroFilling', { nbPoints: zeroFilled }],
  ['fft', {}],
  ['phaseCorrection', {}],
  ['baselineCorrection', { algorithm: 'airpls' }],
];

function runOnce(fids) {
  const times = Object.fromEntries(steps.map(([name]) => [name, 0]));
  let last;
  const start = performance.now();
  for (const fid of fids) {
    const entry = entryOf(fid);
    for (const [name, options] of steps) {
      const t = performance.now();
      Filters1D[name].apply(entry, options);
      times[name] += performance.now() - t;
    }
    last = entry;
  }
  return { total: performance.now() - start, times, last };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function run(dir, runs) {
  const fids = readRecords(dir);
  const results = [];
  for (let k = 0; k < runs; k++) results.push(runOnce(fids));
  const { last } = results[0];
  const re = last.data.re;
  let tallest = 0;
  for (const v of re) tallest = Math.max(tallest, Math.abs(v));
  console.log(
    JSON.stringify({
      total_ms: median(results.map((r) => r.total)),
      step_ms: Object.fromEntries(steps.map(([name]) => [name, median(results.map((r) => r.times[name]))])),
      records,
      points: re.length,
      finite: re.every(Number.isFinite) && tallest > 0,
    }),
  );
}

const [command, dir, runs] = process.argv.slice(2);
if (command === 'write' && dir) write(dir);
else if (command === 'run' && dir) run(dir, Number(runs ?? 3));
else {
  console.error('usage: node chain.mjs write DIR | run DIR [RUNS]');
  process.exit(2);
}
