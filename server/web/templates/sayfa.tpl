{{%AUTOESCAPE context="HTML"}}<!DOCTYPE html>
<html lang="tr">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{{BASLIK}} - {{FIRMA}}</title>
<link rel="stylesheet" href="/m/site.css">
<script src="/m/site.js" defer></script>
</head>
<body>
<header>
<div class="firma">{{FIRMA}}</div>
{{#OTURUM}}
<div class="cari">{{CARIADI}}</div>
<nav>
<a href="/m/ara"{{#AKTIF_ARA}} class="aktif"{{/AKTIF_ARA}}>Stok Listesi</a>
<a href="/m/sepet"{{#AKTIF_SEPET}} class="aktif"{{/AKTIF_SEPET}}>Sepet</a>
<a href="/m/siparisler"{{#AKTIF_SIPARIS}} class="aktif"{{/AKTIF_SIPARIS}}>Önceki Siparişler</a>
<a href="/m/ekstre"{{#AKTIF_EKSTRE}} class="aktif"{{/AKTIF_EKSTRE}}>Cari Ekstre</a>
<a href="/m/bakiye-siparisler"{{#AKTIF_BAKIYE}} class="aktif"{{/AKTIF_BAKIYE}}>Bakiyeler</a>
<form method="post" action="/m/cikis" class="cikis">
<input type="hidden" name="csrf" value="{{CSRF}}">
<button type="submit" id="cikis">Çıkış</button>
</form>
</nav>
{{/OTURUM}}
</header>
<main>
<h1>{{BASLIK}}</h1>
{{#ILETI}}<p class="ileti {{TUR}}" id="ileti">{{METIN}}</p>{{/ILETI}}
{{>ICERIK}}
</main>
</body>
</html>
