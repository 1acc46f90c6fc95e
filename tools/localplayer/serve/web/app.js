// Which view the address asks for: the library, or "#play=ID&t=LOCAL TIME".
import { showLibrary } from './library.js';
import { closePlayer, showPlayer } from './player.js';

const view = document.getElementById('view');
const status = document.getElementById('status');
let shown = null;

async function route() {
  const params = new URLSearchParams(location.hash.slice(1));
  const id = params.get('play');
  try {
    if (id) {
      const stamp = params.get('t');
      if (shown === id && window.player) {
        window.player.seek(stamp ? Date.parse(stamp + 'Z') - window.player.r.offset - window.player.first : 0);
        return;
      }
      shown = id;
      await showPlayer(view, status, id, stamp);
    } else {
      shown = null;
      closePlayer();
      await showLibrary(view, status);
    }
  } catch (e) {
    status.textContent = e.message;
  }
}

window.addEventListener('hashchange', route);
route();
