{{%AUTOESCAPE context="HTML"}}
<form method="post" action="/m/giris" class="kutu giris">
<input type="hidden" name="csrf" value="{{CSRF}}">
<label for="adi">Kullanıcı Adı:</label>
<input id="adi" name="adi" value="{{ADI}}" autocomplete="username" autocapitalize="characters" required>
<label for="sifre">Şifre:</label>
<input id="sifre" name="sifre" type="password" autocomplete="current-password" required>
<button type="submit" id="girisbtn">Giriş</button>
</form>
