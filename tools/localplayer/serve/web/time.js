// Times as the recorder wrote them: its local time, which the server gives
// with each recording's offset from UTC ("+01:00").
export function offsetMs(iso) {
  const m = /([+-])(\d\d):(\d\d)$/.exec(iso || '');
  return m ? (m[1] === '-' ? -1 : 1) * (Number(m[2]) * 60 + Number(m[3])) * 60000 : 0;
}

// "2024-01-15 08:00:20.040" for Unix milliseconds in the recording's zone.
export function localText(unixMs, offset, withMs = true) {
  const text = new Date(unixMs + offset).toISOString().replace('T', ' ').replace('Z', '');
  return withMs ? text : text.slice(0, 19);
}

// For the address: "2024-01-15T08:00:20.040".
export const localStamp = (unixMs, offset) => localText(unixMs, offset).replace(' ', 'T');

// Unix milliseconds of a local stamp; NaN when it is none.
export function parseLocal(text, offset) {
  const m = /^(\d{4})-(\d\d)-(\d\d)[T ](\d\d):(\d\d)(?::(\d\d)(?:\.(\d{1,3}))?)?$/.exec(text || '');
  if (!m) return NaN;
  const ms = Number((m[7] || '0').padEnd(3, '0'));
  return Date.UTC(+m[1], m[2] - 1, +m[3], +m[4], +m[5], +(m[6] || 0), ms) - offset;
}

// "1h02m03s".
export function durationText(ms) {
  let s = Math.max(0, Math.round(ms / 1000));
  const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60);
  s %= 60;
  const two = (n) => String(n).padStart(2, '0');
  return h ? `${h}h${two(m)}m${two(s)}s` : m ? `${m}m${two(s)}s` : `${s}s`;
}

// The tick step, in ms, that leaves at least `minPx` between ticks.
export function tickStep(msPerPx, minPx = 90) {
  const steps = [40, 100, 200, 500, 1e3, 2e3, 5e3, 1e4, 15e3, 3e4, 6e4, 12e4, 3e5, 6e5, 9e5,
    18e5, 36e5, 72e5, 108e5, 216e5, 432e5, 864e5, 1728e5, 6048e5];
  return steps.find((s) => s / msPerPx >= minPx) || steps[steps.length - 1];
}
