{{%AUTOESCAPE context="HTML"}}
<form method="get" action="/m/ara" class="arama" role="search">
<input id="q" name="q" type="search" value="{{ARANAN}}" placeholder="Stok kodu, adı, OEM no..." autocomplete="off" autofocus>
<button type="submit" id="arabtn">Ara</button>
</form>
{{>LEJANT}}
<div id="sonuclar">
{{>SONUCLAR}}
</div>
