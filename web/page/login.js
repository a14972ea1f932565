// The login form of tarvik-web --login: posts the account and the password
// in the request's body to /login, and on "session TOKEN" keeps the token
// for this tab, as the quiz's page does, and opens the quiz; a refusal is
// shown under the form, the password field emptied.
'use strict';

const TOKEN_KEY = 'tarvik-token';

function showRefusal(text) {
  const refusal = document.getElementById('refusal');
  refusal.textContent = text;
  refusal.hidden = false;
  const password = document.getElementById('password');
  password.value = '';
  password.focus();
}

async function logIn(form) {
  const button = document.getElementById('submit');
  button.disabled = true;
  document.getElementById('refusal').hidden = true;
  try {
    const response = await fetch('login', {
      method: 'POST',
      body: new URLSearchParams(new FormData(form)),
      credentials: 'same-origin',
      cache: 'no-store',
    });
    const text = await response.text();
    const session = /^session ([0-9a-f]{32})$/.exec(text);
    if (session) {
      sessionStorage.setItem(TOKEN_KEY, session[1]);
      location.replace('./');
      return;
    }
    showRefusal(text.startsWith('refused ') ? text.slice(8) : 'The login failed: try again.');
  } catch (error) {
    showRefusal('The server cannot be reached: try again in a moment.');
  } finally {
    button.disabled = false;
  }
}

document.getElementById('login').addEventListener('submit', (event) => {
  event.preventDefault();
  logIn(event.target);
});
