// A zoomable time axis drawn on a canvas: lanes of spans (recordings or
// sections), the gaps between them, a playhead and marks. Wheel or +/- zoom
// around the pointer, from the whole span of all lanes down to single frames;
// a click seeks, a drag scrubs.
import { localText, tickStep } from './time.js';

const css = (name) => getComputedStyle(document.documentElement).getPropertyValue(name).trim();
const LABEL_WIDTH = 110;
const AXIS_HEIGHT = 18;

export class Timeline {
  // options: { lanes: [{ label, spans: [{ start, end, title, id }] }], offset,
  //   frames: [unix ms], view: { start, end } shown first,
  //   onSeek(ms, span, moved, lane), onScrub(ms), onHover(ms|null, x) }
  constructor(canvas, options) {
    this.canvas = canvas;
    this.o = options;
    this.lanes = options.lanes;
    const all = this.lanes.flatMap((l) => l.spans);
    this.min = Math.min(...all.map((s) => s.start));
    this.max = Math.max(...all.map((s) => s.end));
    const pad = Math.max(1000, (this.max - this.min) * 0.02);
    this.full = { start: this.min - pad, end: this.max + pad };
    this.view = options.view ? this.padded(options.view) : { ...this.full };
    this.playhead = null;
    this.marks = { in: null, out: null };
    this.labels = options.labels ?? this.lanes.length > 1;
    this.listen();
    new ResizeObserver(() => this.draw()).observe(canvas);
  }

  padded({ start, end }) {
    const pad = Math.max(1000, (end - start) * 0.02);
    return { start: Math.max(this.full.start, start - pad), end: Math.min(this.full.end, end + pad) };
  }

  get left() { return this.labels ? LABEL_WIDTH : 0; }
  width() { return this.canvas.clientWidth - this.left; }
  msPerPx() { return (this.view.end - this.view.start) / Math.max(1, this.width()); }
  toX(ms) { return this.left + (ms - this.view.start) / this.msPerPx(); }
  toMs(x) { return this.view.start + (x - this.left) * this.msPerPx(); }

  // One frame (40 ms) is at least 12 px at the closest.
  zoom(factor, aroundMs = this.playhead ?? (this.view.start + this.view.end) / 2) {
    const span = this.view.end - this.view.start;
    const fullSpan = this.full.end - this.full.start;
    const next = Math.min(fullSpan, Math.max(this.width() * 40 / 12, span * factor));
    const share = (aroundMs - this.view.start) / span;
    let start = aroundMs - share * next;
    start = Math.min(Math.max(start, this.full.start), this.full.end - next);
    this.view = { start, end: start + next };
    this.draw();
  }

  // Keeps the playhead in sight when it leaves the view.
  follow(ms) {
    this.playhead = ms;
    const span = this.view.end - this.view.start;
    if (ms < this.view.start || ms > this.view.end) {
      const start = Math.min(Math.max(ms - span * 0.1, this.full.start), this.full.end - span);
      this.view = { start, end: start + span };
    }
    this.draw();
  }

  spanAt(ms, y) {
    const lane = this.laneAt(y);
    const spans = lane ? lane.spans : this.lanes.flatMap((l) => l.spans);
    return spans.find((s) => ms >= s.start && ms <= s.end) || null;
  }

  laneAt(y) {
    const h = (this.canvas.clientHeight - AXIS_HEIGHT) / this.lanes.length;
    return this.lanes[Math.floor((y - AXIS_HEIGHT) / h)] || null;
  }

  listen() {
    const c = this.canvas;
    let dragging = false, moved = false;
    const point = (e) => {
      const r = c.getBoundingClientRect();
      return { x: e.clientX - r.left, y: e.clientY - r.top };
    };
    c.addEventListener('wheel', (e) => {
      e.preventDefault();
      this.zoom(e.deltaY > 0 ? 1.25 : 0.8, this.toMs(point(e).x));
    }, { passive: false });
    c.addEventListener('pointerdown', (e) => {
      if (point(e).x < this.left) return;
      dragging = true; moved = false;
      c.setPointerCapture(e.pointerId);
    });
    c.addEventListener('pointermove', (e) => {
      const p = point(e);
      const ms = this.toMs(p.x);
      if (dragging) {
        moved = true;
        this.playhead = ms;
        this.draw();
        this.o.onScrub?.(ms);
      } else if (this.o.onHover) {
        this.o.onHover(p.x >= this.left ? ms : null, p.x, this.spanAt(ms, p.y));
      }
    });
    c.addEventListener('pointerup', (e) => {
      if (!dragging) return;
      dragging = false;
      const p = point(e);
      const ms = this.toMs(p.x);
      this.o.onSeek?.(ms, this.spanAt(ms, p.y), moved, this.laneAt(p.y));
    });
    c.addEventListener('pointerleave', () => this.o.onHover?.(null));
  }

  draw() {
    const c = this.canvas, ratio = window.devicePixelRatio || 1;
    const w = c.clientWidth, h = c.clientHeight;
    if (!w || !h) return;
    c.width = w * ratio; c.height = h * ratio;
    const g = c.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.clearRect(0, 0, w, h);
    this.drawAxis(g, w);
    const laneHeight = (h - AXIS_HEIGHT) / this.lanes.length;
    this.lanes.forEach((lane, i) => this.drawLane(g, lane, AXIS_HEIGHT + i * laneHeight, laneHeight));
    this.drawFrames(g, h);
    this.drawMarks(g, h);
  }

  drawAxis(g, w) {
    const step = tickStep(this.msPerPx());
    const offset = this.o.offset || 0;
    g.font = '11px system-ui, sans-serif';
    g.fillStyle = css('--muted');
    g.strokeStyle = css('--line');
    const first = Math.ceil((this.view.start + offset) / step) * step - offset;
    this.ticks = [];
    for (let t = first; t <= this.view.end; t += step) {
      const x = Math.round(this.toX(t)) + 0.5;
      g.beginPath(); g.moveTo(x, AXIS_HEIGHT - 5); g.lineTo(x, this.canvas.clientHeight); g.stroke();
      const text = localText(t, offset, step < 1000);
      const label = step >= 864e5 ? text.slice(0, 10) : step < 1000 ? text.slice(11, 23)
        : step < 6e4 ? text.slice(11, 19) : text.slice(11, 16);
      if (x + 70 < w) { g.fillText(label, x + 3, 11); this.ticks.push({ ms: t, label }); }
    }
  }

  drawLane(g, lane, top, height) {
    const barTop = top + 4, barHeight = Math.max(6, height - 8);
    if (this.labels) {
      g.fillStyle = css('--muted');
      g.font = '12px system-ui, sans-serif';
      g.fillText(lane.label || '(top)', 4, top + height / 2 + 4, LABEL_WIDTH - 10);
    }
    g.fillStyle = css('--gap');
    const spans = lane.spans.slice().sort((a, b) => a.start - b.start);
    for (let i = 1; i < spans.length; i++) {
      if (spans[i].start > spans[i - 1].end && spans[i].recording === spans[i - 1].recording) {
        const x0 = this.toX(spans[i - 1].end), x1 = this.toX(spans[i].start);
        g.fillRect(x0, barTop + barHeight / 2 - 2, x1 - x0, 4);
      }
    }
    for (const s of spans) {
      const x0 = Math.max(this.left, this.toX(s.start)), x1 = this.toX(s.end);
      if (x1 < this.left) continue;
      g.fillStyle = s.color || css('--section');
      g.fillRect(x0, barTop, Math.max(2, x1 - x0), barHeight);
    }
  }

  // Single frames once they are far enough apart to tell.
  drawFrames(g, h) {
    const frames = this.o.frames;
    if (!frames || this.msPerPx() > 10) return;
    g.fillStyle = 'rgba(255,255,255,.35)';
    for (const t of frames) {
      if (t < this.view.start || t > this.view.end) continue;
      g.fillRect(Math.round(this.toX(t)), h - 10, 1, 8);
    }
  }

  drawMarks(g, h) {
    const { in: a, out: b } = this.marks;
    if (a != null && b != null) {
      g.fillStyle = 'rgba(255,181,71,.18)';
      g.fillRect(this.toX(a), AXIS_HEIGHT, this.toX(b) - this.toX(a), h - AXIS_HEIGHT);
    }
    g.fillStyle = css('--mark');
    for (const m of [a, b]) if (m != null) g.fillRect(this.toX(m) - 1, AXIS_HEIGHT, 2, h - AXIS_HEIGHT);
    if (this.playhead != null) {
      g.fillStyle = css('--accent');
      g.fillRect(Math.round(this.toX(this.playhead)) - 1, 0, 2, h);
    }
  }
}
