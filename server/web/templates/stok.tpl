{{%AUTOESCAPE context="HTML"}}
<div class="kutu detay">
{{#RESIM}}<img class="resim" src="/resimgoster.ashx?id={{NO}}" alt="{{BARKOD}}">{{/RESIM}}
<dl>
<dt>Barkod:</dt><dd>{{BARKOD}}</dd>
<dt>Açıklama:</dt><dd>{{ADI}}</dd>
{{#FINISH}}<dt>Finish Kod:</dt><dd>{{FINISHKOD}}</dd>{{/FINISH}}
<dt>Marka:</dt><dd>{{MARKA}}</dd>
<dt>Model:</dt><dd>{{MODEL}}</dd>
{{#OEM}}<dt>Oem No:</dt><dd>{{OEMNO}}</dd>{{/OEM}}
<dt>Durum:</dt><dd><span class="durum d{{DURUM}}">{{DURUMYAZI}}</span></dd>
<dt>Liste Fiyatı:</dt><dd class="tutar">{{FIYAT}}</dd>
{{#KAMPANYA}}<dt>Kampanyalı Fiyat:</dt><dd class="tutar">{{KAMPFIYAT}}</dd>{{/KAMPANYA}}
<dt>İndirim:</dt><dd>{{INDIRIM}}</dd>
<dt>Net Fiyatı:</dt><dd class="tutar">{{NETFIYAT}}</dd>
<dt>KDV Dahil:</dt><dd class="tutar"><b>{{KDVDAHIL}}</b></dd>
</dl>
<form method="post" action="/m/sepet/ekle" class="ekle">
<input type="hidden" name="csrf" value="{{CSRF}}">
<input type="hidden" name="stokno" value="{{NO}}">
<label for="miktar">Adet:</label>
<input id="miktar" name="miktar" type="number" inputmode="decimal" min="1" step="any" value="{{MIKTAR}}" required>
<button type="submit" id="eklebtn">Sipariş ekle</button>
</form>
</div>
